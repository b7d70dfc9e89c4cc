#pragma once

#include <QByteArray>

class QKeyEvent;

namespace ovix::engine {

class Emulator;

// The bytes a key press sends to the child, through the emulator's encoder
// so the program's modes (application cursor keys, keypad) apply. Alt acts as
// Meta: an ESC prefix for every key. Empty when the key sends nothing.
QByteArray encodeKeyPress(Emulator &emulator, const QKeyEvent &event);

} // namespace ovix::engine
