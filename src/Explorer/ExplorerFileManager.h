#pragma once

#include "Support/ChainedError.h"
#include "Support/Result.h"

#include <QByteArray>

#include <vector>

namespace ovix {

// The file-system calls a folder listing makes, on byte paths. The standard
// manager makes the system calls; tests derive from it to make one of them
// fail. Stateless: one manager serves every thread.
class ExplorerFileManager
{
public:
    struct Attributes {
        bool isDirectory = false;
        bool isSymbolicLink = false;
    };

    virtual ~ExplorerFileManager() = default;

    // The names of the folder's direct items, "." and ".." left out, in the
    // order the folder gives them.
    virtual Expected<std::vector<QByteArray>, ChainedError> contents(const QByteArray &folder) const;
    // The item itself, a link not followed (lstat).
    virtual Expected<Attributes, ChainedError> attributes(const QByteArray &item) const;
    // Whether the item exists and is a folder once links are followed (stat).
    virtual bool isFolderFollowingLinks(const QByteArray &item) const;

    static const ExplorerFileManager &standard();
};

} // namespace ovix
