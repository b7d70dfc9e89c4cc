#pragma once

#include "Permissions/PermissionsModel.h"
#include "Support/Clock.h"
#include "UI/Motion.h"

#include "support/FakePermissionBackend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace ovix::test {

inline constexpr auto kDisk = PermissionItem::fullDiskAccess;
inline constexpr auto kNetwork = PermissionItem::localNetwork;

// A permission model over a scripted backend and a real preferences file of
// its own, on a manual clock; reduced motion off unless a test turns it on.
class PermissionsViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(&m_clock);
        Motion::setReduceMotionOverride(false);
    }
    void TearDown() override
    {
        m_model.reset();
        Motion::setReduceMotionOverride(std::nullopt);
        Clock::install(nullptr);
    }

    // A model whose folders check answers `fullDisk` and whose stored
    // local-network result is `network` (nothing stored for unknown).
    PermissionsModel &makeModel(PermissionStatus fullDisk = PermissionStatus::unknown,
                                PermissionStatus network = PermissionStatus::unknown)
    {
        if (network != PermissionStatus::unknown)
            m_defaults.setValue(PermissionsModel::localNetworkResultKey, rawValue(network));
        auto backend = std::make_unique<FakePermissionBackend>();
        backend->fullDisk = fullDisk;
        m_backend = backend.get();
        m_model = std::make_unique<PermissionsModel>(std::move(backend), m_defaults, std::chrono::seconds(2));
        return *m_model;
    }

    PermissionsModel &model() { return *m_model; }
    FakePermissionBackend &backend() { return *m_backend; }
    UserDefaults &defaults() { return m_defaults; }
    ManualClock &clock() { return m_clock; }

    QTemporaryDir m_folder;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("preferences.json"))};
    ManualClock m_clock;
    FakePermissionBackend *m_backend = nullptr;
    std::unique_ptr<PermissionsModel> m_model;
};

} // namespace ovix::test
