/*
 * Makes the settings screens' two extra fonts lazily: each lives in a function-local static built
 * by a lambda on the first call, so later calls return that same font object.
 */
#include "UI/Settings/SettingsType.h"

#include "UI/Settings/SettingsForm.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace ovix::SettingsType {

const QFont &code()
{
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(kSettingsFontPixels);
        return fixed;
    }();
    return font;
}

const QFont &heading()
{
    static const QFont font = [] {
        QFont base = QGuiApplication::font();
        base.setPixelSize(kSettingsFontPixels);
        base.setWeight(QFont::DemiBold);
        return base;
    }();
    return font;
}

} // namespace ovix::SettingsType
