#pragma once

#include "Support/Result.h"

#include <QString>

#include <cstdint>

namespace ovix {

// The right to use a data folder: an exclusive lock on "ovix.lock" in it,
// taken before anything there is read or written, so that two OVIX never
// write one window state and history whatever their runtime folders are.
// The holder notes its runtime folder in the file, so a launch that worked
// out another runtime folder can still hand its request over. The lock dies
// with its process; its descriptor is closed on exec.
class DataFolderLock
{
public:
    struct Refusal {
        enum class Kind : std::uint8_t {
            Held,     // another process holds it; `holderRuntimeFolder` as it noted it, or empty
            Unusable, // the folder or the lock file could not be made or opened
        };
        Kind kind = Kind::Unusable;
        QString description;         // for a message, in Portuguese
        QString holderRuntimeFolder; // with Held
    };

    DataFolderLock(DataFolderLock &&other) noexcept;
    DataFolderLock &operator=(DataFolderLock &&other) noexcept;
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;
    ~DataFolderLock();

    static QString lockPath(const QString &dataFolder);

    // Makes the folder when missing, then takes the lock without
    // waiting and notes `runtimeFolder` in it. A refused take writes nothing.
    static Expected<DataFolderLock, Refusal> acquire(const QString &dataFolder, const QString &runtimeFolder);

private:
    explicit DataFolderLock(int fd);

    int m_fd = -1;
};

} // namespace ovix
