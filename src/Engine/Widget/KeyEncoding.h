#pragma once

#include <QByteArray>
#include <Qt>

#include <vterm_keycodes.h>

class QKeyEvent;

namespace ovix::engine {

class Emulator;

// The bytes a key press sends to the child, through the emulator's encoder
// so the program's modes (application cursor keys, keypad) apply. Alt acts as
// Meta: an ESC prefix for every key. Empty when the key sends nothing.
QByteArray encodeKeyPress(Emulator &emulator, const QKeyEvent &event);

// Shift, Ctrl and Alt as the emulator's encoders take them.
VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers);

} // namespace ovix::engine
