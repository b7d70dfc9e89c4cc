#pragma once

#include "Support/PrivateFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace ovix {

// Owns one file descriptor and closes it.
class UniqueFd
{
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The entry names of the open directory `folderFd` ("." and ".." left out),
// or none with the errno in `error`. The descriptor stays open and usable.
std::optional<std::vector<QByteArray>> entryNames(int folderFd, int *error);

// Deletes a folder with everything in it without ever following a symbolic
// link: every step works on descriptors opened with O_NOFOLLOW, so a link
// planted inside (or in place of) the folder is removed as a link, and what
// it points to is never touched. `error` is the errno of the first step that
// failed (ENOENT when the folder was already gone), `description` its
// system text.
std::optional<FileError> removeFolderTree(const QString &path);

// The same for the entry `name` of the open directory `parentFd`. When
// `expected` is given, the folder opened must be that very inode (device and
// inode number), so an entry swapped after it was examined is left alone
// (ESTALE).
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
};
std::optional<FileError> removeFolderTree(int parentFd, const QByteArray &name,
                                          std::optional<FolderIdentity> expected = std::nullopt);

} // namespace ovix
