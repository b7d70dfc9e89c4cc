#pragma once

#include <QByteArray>
#include <QString>

namespace ovix::engine {

enum class BracketedPaste : bool { No = false, Yes = true };

// Readies pasted text for the child, before Emulator::encodePaste wraps it.
// `controlBytes` are the bytes the child's terminal treats as control
// characters (its c_cc entries in use).
QByteArray preparePaste(const QString &text, BracketedPaste bracketed, const QByteArray &controlBytes);

} // namespace ovix::engine
