#pragma once

#include "Permissions/PermissionBackend.h"

#include "Support/OneShot.h"

#include <QList>

#include <vector>

namespace ovix::test {

// Probes answered by the test: each local-network probe waits until the test
// answers it or its caller cancels it. Header-only; for executables that
// link the permissions library.
class FakePermissionBackend final : public PermissionBackend
{
public:
    struct Probe {
        Duration timeout;
        Duration settle;
        OneShot<PermissionStatus> answer;
    };

    PermissionStatus fullDisk = PermissionStatus::unknown;
    int fullDiskProbes = 0;
    std::vector<Probe> probes;
    QList<PermissionItem> opened;
    // Each opening's report of a later failure, for the test to call.
    QList<OpenFailure> openFailures;
    // Items the system has nothing to open for.
    QList<PermissionItem> cannotOpen;

    PermissionStatus fullDiskAccessStatus() override
    {
        ++fullDiskProbes;
        return fullDisk;
    }

    QCoro::Task<PermissionStatus> probeLocalNetwork(Duration timeout, Duration settle,
                                                    CancellationToken cancel) override
    {
        OneShot<PermissionStatus> answer;
        probes.push_back({timeout, settle, answer});
        auto onCancel = cancel.subscribe([answer] { answer.completeIfPending(PermissionStatus::unknown); });
        co_return co_await answer;
    }

    // Answers every probe still waiting.
    void answerAll(PermissionStatus status)
    {
        for (Probe &probe : probes)
            probe.answer.completeIfPending(status);
    }

    bool canOpenSystemSettings(PermissionItem item) const override { return !cannotOpen.contains(item); }
    bool openSystemSettings(PermissionItem item, OpenFailure failed) override
    {
        if (cannotOpen.contains(item))
            return false;
        opened << item;
        openFailures << std::move(failed);
        return true;
    }
};

} // namespace ovix::test
