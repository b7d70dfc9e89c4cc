#pragma once

#include <QString>

namespace ovix {

// A preview's text as the sheet lays it out. Laying out one line costs in
// proportion to its length, all of it at once, so a file of one huge line
// would stall the window: lines longer than `kLimit` characters are broken
// into pieces of that length. Only the shown text changes; what the sheet
// hands on (the assistant's attachment) is the file's own text.
struct PreviewLines {
    static constexpr qsizetype kLimit = 1000;

    QString text;
    bool broken = false; // some line was broken

    static PreviewLines of(const QString &text);
    // What the sheet says when a line was broken.
    static QString brokenNote();
};

} // namespace ovix
