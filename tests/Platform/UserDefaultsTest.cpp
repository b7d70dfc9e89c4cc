#include "Platform/Appearance.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>

using namespace ovix;

namespace {

TEST(UserDefaults, ValuesKeepTheirTypesAcrossARestart)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/OVIX/preferences.json";
    {
        UserDefaults defaults(path);
        defaults.setValue("allowTerminalClipboardWrite", false);
        defaults.setValue("ovix.cursor.shape", QStringLiteral("bar"));
        defaults.setValue("ovix.count", 3);
        defaults.setValue("gone", true);
        defaults.remove("gone");
        defaults.sync();
    }
    UserDefaults reopened(path);
    const QVariant flag = reopened.value("allowTerminalClipboardWrite");
    EXPECT_EQ(flag.typeId(), QMetaType::Bool);
    EXPECT_FALSE(flag.toBool());
    EXPECT_EQ(reopened.string("ovix.cursor.shape"), QStringLiteral("bar"));
    EXPECT_EQ(reopened.value("ovix.count").toInt(), 3);
    EXPECT_FALSE(reopened.string("ovix.count")) << "a number is not a text";
    EXPECT_FALSE(reopened.string("allowTerminalClipboardWrite"));
    EXPECT_FALSE(reopened.contains("gone"));
    EXPECT_FALSE(reopened.value("missing").isValid());
}

TEST(UserDefaults, AFileThatIsNotJsonReadsAsEmptyAndIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/preferences.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json {");
    file.close();
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains("ovix.cursor.shape"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not json {");
}

TEST(Appearance, ForcingAndReleasingTheApplicationAppearance)
{
    const bool before = Appearance::systemIsDark();
    const QPalette desktop = QGuiApplication::palette();
    Appearance::setAppAppearance(true);
    EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(Appearance::systemIsDark(), before) << "the desktop's appearance is not the forced one";
    Appearance::setAppAppearance(false);
    EXPECT_GT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    Appearance::setAppAppearance(std::nullopt);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), desktop.color(QPalette::Window));
}

} // namespace
