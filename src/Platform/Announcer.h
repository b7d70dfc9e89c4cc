#pragma once

#include <QString>

#include <functional>

class QObject;

namespace ovix {

// Speaks a short text through the screen reader. Qt 6.4 has no announcement
// event: the text must already be what `source` presents to assistive
// technologies (a label's text, a widget's accessible name), and an alert
// raised on `source` makes the screen reader read it. Main thread only.
class Announcer
{
public:
    using Hook = std::function<void(const QString &text)>;

    static void announce(QObject *source, const QString &text);

    // Tests see every announced text here; an empty hook removes it.
    static void setHook(Hook hook);
};

} // namespace ovix
