#pragma once

#include "Engine/Cell.h"

#include <QString>

namespace ovix::engine {

// The text one cell shows: its character (a space when empty) followed by
// its combining marks. The right half of a wide character shows nothing;
// a half left alone shows a blank.
void appendCellText(QString &out, const Row &row, int column);

} // namespace ovix::engine
