// Qt's own texts in a Portuguese application: once Qt's Brazilian Portuguese
// translations load, the profile editor's folder chooser (Qt's own dialog,
// not the desktop's) speaks Portuguese, its columns included, and dates
// follow the same locale, the application's default one too.
#include "SettingsViewFixture.h"

#include "Platform/PortugueseLocale.h"

#include <QAbstractProxyModel>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>

#include <utime.h>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(QtTranslations, TheFolderChooserShowsPortugueseTextsOnceTheyLoad)
{
    ASSERT_TRUE(PortugueseLocale::installQtTranslations()) << "qt6-translations-l10n is part of scripts/setup";
    EXPECT_TRUE(PortugueseLocale::installQtTranslations()) << "a second call keeps the first answer";

    SettingsScene s;
    // A folder in each profile's folder, changed on a known day.
    const QDateTime changed(QDate(2026, 12, 15), QTime(10, 30));
    for (const char *profile : {"casa", "obra"}) {
        const QString inner = s.folder.filePath(QString::fromLatin1(profile) + QStringLiteral("/projeto"));
        ASSERT_TRUE(QDir().mkpath(inner));
        const utimbuf times{time_t(changed.toSecsSinceEpoch()), time_t(changed.toSecsSinceEpoch())};
        ASSERT_EQ(::utime(QFile::encodeName(inner).constData(), &times), 0);
    }
    s.open();
    s->chooseDirectory();
    auto *chooser = qobject_cast<QFileDialog *>(s->directoryChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Localizar a pasta"));
    EXPECT_EQ(chooser->labelText(QFileDialog::LookIn), QStringLiteral("Procurar em:"));
    EXPECT_EQ(chooser->labelText(QFileDialog::Reject), QStringLiteral("Cancelar"));
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QStringLiteral("Usar pasta")) << "our own words stay";

    // The columns of a folder, whatever the system's locale: Qt names the
    // kind "Folder" and dates it in the system's format by itself.
    QAbstractProxyModel *columns = chooser->proxyModel();
    ASSERT_TRUE(columns);
    auto *files = qobject_cast<QFileSystemModel *>(columns->sourceModel());
    ASSERT_TRUE(files);
    const QString inner = QDir(chooser->directory()).filePath(QStringLiteral("projeto"));
    ASSERT_TRUE(waitUntil([&] { return files->index(inner).isValid() && files->lastModified(files->index(inner)).isValid(); }));
    const auto shown = [&](int column) {
        return columns->mapFromSource(files->index(inner, column)).data().toString();
    };
    EXPECT_EQ(shown(2), QStringLiteral("Pasta"));
    EXPECT_EQ(shown(3), QStringLiteral("15/12/2026 10:30"));
    chooser->close();

    EXPECT_EQ(PortugueseLocale::locale().toString(QDate(2026, 12, 15), QLocale::ShortFormat),
              QStringLiteral("15/12/2026"));
}

// Whatever the system's locale, the application's default one formats
// every date, number and name Qt formats for it in Portuguese (Brazil).
TEST(QtTranslations, TheDefaultLocaleIsPortugueseWhateverTheSystemSays)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    PortugueseLocale::makeDefault();
    const QLocale locale;
    const QDate day(2026, 12, 15);
    EXPECT_EQ(locale.toString(day, QLocale::ShortFormat), QStringLiteral("15/12/2026"));
    EXPECT_EQ(locale.toString(day, QLocale::LongFormat), QStringLiteral("terça-feira, 15 de dezembro de 2026"));
    EXPECT_EQ(locale.toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    QLocale::setDefault(before);
}

} // namespace
