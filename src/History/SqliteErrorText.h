#pragma once

#include <QString>

namespace ovix::sqlite {

// The Portuguese description of an SQLite result code (an extended code
// reads as its primary one), lower case and without a final period. SQLite's
// own messages are English. When the file could not be opened, read or
// written and the system's error number beneath is known (`systemError`,
// 0 when not), the system's reason follows.
QString errorText(int resultCode, int systemError = 0);

// The system's error number a failure of `resultCode` stands for: the one
// SQLite saw beneath (`systemError`) when there is one, else that of a full
// disk, a read-only file or a failing device for those codes; 0 for a
// failure of the data.
int systemErrorOf(int resultCode, int systemError);

} // namespace ovix::sqlite
