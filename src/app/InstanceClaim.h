#pragma once

#include "Platform/DataFolderLock.h"
#include "Platform/InstanceChannel.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ovix::app {

// What a launch becomes, decided before anything of the application exists:
// the running instance (it holds the lock), a launch whose request the
// running instance took, or a launch that must end with `message`.
// An instance whose data folder could not be locked (none can be made
// there, or nothing there can be locked) runs without that lock and must
// write nothing in the folder: `unlockedData` says why.
struct InstanceClaim {
    enum class Outcome : std::uint8_t { Instance, HandedOver, Refused };

    Outcome outcome = Outcome::Refused;
    std::optional<InstanceLock> lock;       // with Instance
    std::optional<DataFolderLock> dataLock; // with Instance, unless unlockedData
    std::optional<DataFolderLock::Refusal> unlockedData; // with Instance
    QString message;                  // with Refused: one line for standard error, in Portuguese
};

// How long a launch keeps trying while the running instance is slow to
// answer (starting, busy) before it gives up.
inline constexpr std::chrono::milliseconds kHandOverPatience{10000};

// Takes the instance lock of the runtime `folder` and then the lock of
// `dataFolder`, or hands `request` to the instance that holds either: the
// runtime folder's holder, or the data folder's through the runtime folder it
// noted (a launch whose environment named another runtime folder). A data
// folder held by an instance that cannot be reached is refused. While that
// instance does not listen yet, or its connection closed early, the locks and
// the hand-over are tried again until `patience` has passed; a request is
// never sent twice to an instance that took it in but did not answer. A data
// folder that cannot be locked at all leaves the runtime folder's lock alone
// to keep one instance. Blocks; a launch that does not become the instance
// writes nothing in the data folder.
InstanceClaim claimInstance(const InstanceRequest &request, const QString &folder, const QString &dataFolder,
                            std::chrono::milliseconds patience = kHandOverPatience);

} // namespace ovix::app
