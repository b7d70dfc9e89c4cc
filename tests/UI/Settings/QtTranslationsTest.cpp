// Qt's own texts in a Portuguese application: once Qt's Brazilian Portuguese
// translations load, the profile editor's folder chooser (Qt's own dialog,
// not the desktop's) speaks Portuguese, and dates follow the same locale.
#include "SettingsViewFixture.h"

#include "Platform/PortugueseLocale.h"

#include <QDate>
#include <QFileDialog>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(QtTranslations, TheFolderChooserShowsPortugueseTextsOnceTheyLoad)
{
    ASSERT_TRUE(PortugueseLocale::installQtTranslations()) << "qt6-translations-l10n is part of scripts/setup";
    EXPECT_TRUE(PortugueseLocale::installQtTranslations()) << "a second call keeps the first answer";

    SettingsScene s;
    s.open();
    s->chooseDirectory();
    auto *chooser = qobject_cast<QFileDialog *>(s->directoryChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Localizar a pasta"));
    EXPECT_EQ(chooser->labelText(QFileDialog::LookIn), QStringLiteral("Procurar em:"));
    EXPECT_EQ(chooser->labelText(QFileDialog::Reject), QStringLiteral("Cancelar"));
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QStringLiteral("Usar pasta")) << "our own words stay";
    chooser->close();

    EXPECT_EQ(PortugueseLocale::locale().toString(QDate(2026, 12, 15), QLocale::ShortFormat),
              QStringLiteral("15/12/2026"));
}

} // namespace
