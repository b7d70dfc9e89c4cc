#pragma once

#include <QString>

namespace ovix::test {

// Real read-only and full file systems for tests of folders that cannot be
// written. The mounts live in a mount namespace of this test process alone
// (entered once, by the calling thread; processes it starts from that
// thread inherit it), so nothing is seen by, or left behind for, anything
// else on the machine: they go when the process ends. Needs root; where
// the namespace cannot be entered every call returns false and the test
// skips.
bool enterPrivateMounts();

// A tmpfs of `bytes` bytes and at most `inodes` inodes at `folder`.
bool mountTmpfs(const QString &folder, qint64 bytes, qint64 inodes);

// `source` seen again, read-only, at `target` (an existing folder).
bool bindReadOnly(const QString &source, const QString &target);

// Undoes a mount made above (the folder stays).
bool unmount(const QString &folder);

// Fills the file system of `folder` until no byte, or no inode, is left.
void fillBytes(const QString &folder);
void fillInodes(const QString &folder);

} // namespace ovix::test
