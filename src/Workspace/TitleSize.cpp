/*
 * Maps each TitleSize to its stored raw value, its picker name and its point sizes for tab and
 * window titles, and reads the stored tab title size from the user defaults. Each switch covers
 * every case, so the code after it is never reached.
 */
#include "Workspace/TitleSize.h"

#include "Workspace/StoredChoice.h"

namespace ovix {

QString rawValue(TitleSize size)
{
    switch (size) {
    case TitleSize::small: return QStringLiteral("small");
    case TitleSize::medium: return QStringLiteral("medium");
    case TitleSize::large: return QStringLiteral("large");
    }
    Q_UNREACHABLE();
}

QString title(TitleSize size)
{
    switch (size) {
    case TitleSize::small: return QStringLiteral("Pequeno");
    case TitleSize::medium: return QStringLiteral("Médio");
    case TitleSize::large: return QStringLiteral("Grande");
    }
    Q_UNREACHABLE();
}

double tabFontSize(TitleSize size)
{
    switch (size) {
    // The window title is always a little larger than the tab title: 12/13, 14/15 and 18/21
    // points.
    case TitleSize::small: return 12;
    case TitleSize::medium: return 14;
    case TitleSize::large: return 18;
    }
    Q_UNREACHABLE();
}

double windowFontSize(TitleSize size)
{
    switch (size) {
    case TitleSize::small: return 13;
    case TitleSize::medium: return 15;
    case TitleSize::large: return 21;
    }
    Q_UNREACHABLE();
}

TitleSize currentTabTitleSize(const UserDefaults &defaults)
{
    // Missing or unknown stored values give kDefaultTitleSize.
    return storedChoice(defaults, kTabTitleSizeKey, kDefaultTitleSize);
}

} // namespace ovix
