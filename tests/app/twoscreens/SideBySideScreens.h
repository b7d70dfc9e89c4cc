#pragma once

// The two screens this executable's offscreen platform is given, a
// 1280x800 one on the left and a 1920x1080 one on its right.
#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <algorithm>

namespace ovix::test {

// Left to right; empty unless there are two, side by side.
inline QList<QScreen *> screensSideBySide()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() != 2)
        return {};
    std::sort(screens.begin(), screens.end(),
              [](const QScreen *a, const QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    if (screens[0]->availableGeometry().right() + 1 != screens[1]->availableGeometry().left())
        return {};
    return screens;
}

} // namespace ovix::test
