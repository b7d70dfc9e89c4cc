/*
 * Checks that UserDefaults keeps typed values in a JSON file across instances, refuses to write
 * over a file it could not parse, and does not rewrite a file when nothing really changed, plus
 * one check that Appearance can force and release the application palette. Each test works in its
 * own QTemporaryDir. PreferenceWarnings swaps in a message handler for the span of one case to
 * count warnings of one logging category.
 */
#include "Platform/Appearance.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>

using namespace ovix;

namespace {

// One store writes and syncs, and a second store over the same path reads the data back. false
// must come back as a Bool, not a number or text, and string() gives nothing for values that are
// not text.
TEST(UserDefaults, ValuesKeepTheirTypesAcrossARestart)
{
    QTemporaryDir dir;
    // The OVIX subfolder does not exist in the fresh temporary directory, so the first sync has to
    // create it.
    const QString path = dir.path() + "/OVIX/preferences.json";
    {
        UserDefaults defaults(path);
        defaults.setValue("allowTerminalClipboardWrite", false);
        defaults.setValue("ovix.cursor.shape", QStringLiteral("bar"));
        defaults.setValue("ovix.count", 3);
        defaults.setValue("gone", true);
        // Set and then removed before the sync, so gone must not appear in the reopened store.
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

// Returns the text <missing> when the file cannot be opened, so a deleted file fails the byte
// comparisons instead of matching an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An ASSERT_TRUE in a void helper returns only from this helper; the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Counts the warnings of the preferences category while it lives.
class PreferenceWarnings
{
public:
    // Resets the count and chains to whichever handler was installed before. The state is static,
    // so only one instance may be alive at a time, or the restore order breaks.
    PreferenceWarnings()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(handler);
    }
    ~PreferenceWarnings() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Counts warnings of this one category only, and still passes every message on to the
        // previous handler.
        if (type == QtWarningMsg && context.category == QByteArrayView("dev.ovix.terminal.preferences"))
            ++s_count;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Writing into a file that did not parse would keep only the keys written in
// this run and lose every other one.
TEST(UserDefaults, AFileThatIsNotJsonIsReportedOnceAndNeverWritten)
{
    // Cut off in the middle of a literal, so it is not valid JSON.
    const QByteArray garbage = "{\"ovix.cursor.shape\": \"bar\", \"ovix.terminal.blocks\": fals";
    struct Case {
        const char *name;
        bool garbageBeforeOpening; // else the file turns to garbage while open
    } cases[] = {{"unreadable at the start", true}, {"unreadable before a write", false}};
    // In the first case no keys load. In the second, a valid file loads, and then the file is
    // overwritten with garbage while the store is open, so the failure shows up only once the
    // store goes to write.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/preferences.json";
        writeFile(path, c.garbageBeforeOpening ? garbage : QByteArray("{\"ovix.cursor.shape\": \"bar\"}\n"));
        PreferenceWarnings warnings;
        UserDefaults defaults(path);
        if (!c.garbageBeforeOpening) {
            EXPECT_FALSE(defaults.readFailure());
            EXPECT_EQ(defaults.string("ovix.cursor.shape"), QStringLiteral("bar"));
            writeFile(path, garbage);
        } else {
            EXPECT_FALSE(defaults.contains("ovix.cursor.shape"));
        }

        // Two syncs with a set and a remove in between: the file must still equal garbage after
        // both, with a single warning.
        defaults.setValue("ovix.theme.mode", QStringLiteral("fixed"));
        defaults.sync();
        defaults.setValue("ovix.cursor.blink", QStringLiteral("slow"));
        defaults.remove("ovix.cursor.shape");
        defaults.sync();
        EXPECT_EQ(fileBytes(path), garbage);
        ASSERT_TRUE(defaults.readFailure());
        EXPECT_FALSE(defaults.readFailure()->isEmpty());
        EXPECT_EQ(warnings.count(), 1) << "reported once";
        EXPECT_EQ(defaults.string("ovix.theme.mode"), QStringLiteral("fixed")) << "the run goes on from memory";

        // Another store over the same file in the same run: still refused.
        UserDefaults again(path);
        // A fresh store over the same bad file fails as well, while the warning count stays at 1,
        // so the single report holds across stores in one run.
        again.setValue("ovix.terminal.rendering", QStringLiteral("cpu"));
        again.sync();
        EXPECT_EQ(fileBytes(path), garbage);
        EXPECT_TRUE(again.readFailure());
        EXPECT_EQ(warnings.count(), 1);
    }
}

// A value equal to the stored one is no change: the file, written by hand in
// another form, keeps its bytes.
TEST(UserDefaults, WritingTheStoredValueLeavesTheFileAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/preferences.json";
    // The exact bytes are compared after sync, so the equal values and the removal of an absent
    // key must cause no write.
    const QByteArray text = "{\"ovix.cursor.shape\":\"bar\",\"allowTerminalClipboardWrite\":false,\"other\":1}";
    writeFile(path, text);
    UserDefaults defaults(path);
    defaults.setValue("ovix.cursor.shape", QStringLiteral("bar"));
    defaults.setValue("allowTerminalClipboardWrite", false);
    defaults.remove("missing");
    defaults.sync();
    EXPECT_EQ(fileBytes(path), text);
    EXPECT_FALSE(defaults.readFailure());

    // A real change is written, and other, never set in this run, survives the rewrite.
    defaults.setValue("ovix.cursor.shape", QStringLiteral("underline"));
    defaults.sync();
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.string("ovix.cursor.shape"), QStringLiteral("underline"));
    EXPECT_EQ(reopened.value("other").toInt(), 1);
}

// Forcing dark or light changes the application palette. Called without an argument, systemIsDark
// still reports the desktop and must equal its earlier value. Passing nullopt brings back the
// saved Window colour.
TEST(Appearance, ForcingAndReleasingTheApplicationAppearance)
{
    const bool before = Appearance::systemIsDark();
    const QPalette desktop = QGuiApplication::palette();
    Appearance::setAppAppearance(true);
    // On QColor's 0 to 255 lightness scale, a value below 128 is taken as dark here.
    EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(Appearance::systemIsDark(), before) << "the desktop's appearance is not the forced one";
    Appearance::setAppAppearance(false);
    EXPECT_GT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    Appearance::setAppAppearance(std::nullopt);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), desktop.color(QPalette::Window));
}

} // namespace
