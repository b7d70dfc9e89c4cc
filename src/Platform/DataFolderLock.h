#pragma once

#include "Support/Result.h"

#include <QString>

#include <cstdint>

namespace ovix {

// The right to use a data folder, taken before anything there is read or
// written, so that two OVIX never write one window state and history
// whatever their runtime folders are: an exclusive lock on the folder itself
// and on its "ovix.lock". A lock needs no space and no write permission, so
// a folder on a read-only or full file system is still locked; the lock file
// is then taken through a read-only descriptor, or left out when it cannot
// be made. The holder notes its runtime folder in the file where it can
// write it, so a launch that worked out another runtime folder can still
// hand its request over. The lock dies with its process; its descriptors
// are closed on exec.
class DataFolderLock
{
public:
    struct Refusal {
        enum class Kind : std::uint8_t {
            Held,     // another process holds it; `holderRuntimeFolder` as it noted it, or empty
            Unusable, // no folder there to lock, or neither it nor its lock file could be locked
        };
        Kind kind = Kind::Unusable;
        int error = 0;               // with Unusable: the system's error number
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
    // waiting and notes `runtimeFolder` in it when the file can be written.
    // A refused take writes nothing.
    static Expected<DataFolderLock, Refusal> acquire(const QString &dataFolder, const QString &runtimeFolder);

private:
    DataFolderLock(int folderFd, int fileFd);

    int m_folderFd = -1;
    int m_fileFd = -1;
};

} // namespace ovix
