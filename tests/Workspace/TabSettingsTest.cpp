/*
 * Checks how tab settings are read back from a UserDefaults store, and how the placement and
 * last-tab enums describe themselves to the settings pane. The first test writes each case into a
 * fresh JSON file through one store and reads it through a second store on the same file. A read
 * must give the default whenever the value is absent, of another type, or a string that does not
 * match exactly, and reading and syncing must leave the file's bytes as they were. The remaining
 * tests check that reads are never cached, and that case lists, raw values, titles and
 * explanations keep picker order.
 */
#include "Workspace/LabelPreferences.h"
#include "Workspace/LastTabClosePolicy.h"
#include "Workspace/NewTabPlacement.h"
#include "Workspace/TitleSize.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

using namespace ovix;

namespace {

// Whatever the settings read, the store keeps what the settings pane wrote:
// each stored value is read through a fresh store on the same file, and the
// file still holds it afterwards.
TEST(TabSettings, AbsentOrUnknownValuesReadAsTheDefaultAndStayInTheStore)
{
    // One row pairs a stored value with the reader that interprets it; read turns each typed
    // result into text so all four settings fit one table.
    struct Case {
        const char *key;
        QVariant stored; // invalid: nothing stored
        std::function<QString(const UserDefaults &)> read;
        const char *expected;
    };
    // The enum readers go through rawValue, so the expected column uses the same strings the store
    // holds.
    const auto placement = [](const UserDefaults &d) { return rawValue(currentNewTabPlacement(d)); };
    const auto lastTab = [](const UserDefaults &d) { return rawValue(currentLastTabClosePolicy(d)); };
    const auto titleSize = [](const UserDefaults &d) { return rawValue(currentTabTitleSize(d)); };
    // The labels flag has no raw string, so its bool is mapped to "on" or "off" to fit the text
    // column.
    const auto labels = [](const UserDefaults &d) {
        return LabelPreferences::enabled(d) ? QStringLiteral("on") : QStringLiteral("off");
    };
    // Matching is exact and typed: "SameFolder" differs only in case yet reads as profileFolder,
    // and for the labels flag both the string "false" and the integer 0 read as on, so only a
    // stored boolean false turns labels off.
    const Case cases[] = {
        {"newTabPlacement", {}, placement, "profileFolder"},
        {"newTabPlacement", "sameFolder", placement, "sameFolder"},
        {"newTabPlacement", "sameFolderAndServer", placement, "sameFolderAndServer"},
        {"newTabPlacement", "SameFolder", placement, "profileFolder"},
        {"newTabPlacement", "", placement, "profileFolder"},
        {"newTabPlacement", 2, placement, "profileFolder"},
        {"lastTabCloseBehavior", {}, lastTab, "closeWindow"},
        {"lastTabCloseBehavior", "newTab", lastTab, "newTab"},
        {"lastTabCloseBehavior", "newtab", lastTab, "closeWindow"},
        {"lastTabCloseBehavior", true, lastTab, "closeWindow"},
        {"tabTitleSize", {}, titleSize, "medium"},
        {"tabTitleSize", "large", titleSize, "large"},
        {"tabTitleSize", "huge", titleSize, "medium"},
        {"tabWindowLabelsEnabled", {}, labels, "on"},
        {"tabWindowLabelsEnabled", false, labels, "off"},
        {"tabWindowLabelsEnabled", true, labels, "on"},
        {"tabWindowLabelsEnabled", "false", labels, "on"},
        {"tabWindowLabelsEnabled", 0, labels, "on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Each case gets its own temporary directory, removed at the end of the iteration, so no
        // case reads a file left by another.
        QTemporaryDir dir;
        const QString path = dir.path() + "/preferences.json";
        {
            // The writer lives in an inner scope and syncs before it goes, so the file is complete
            // before it is read; the unrelated key gives the file content besides the case's key,
            // and that content must survive too.
            UserDefaults writer(path);
            writer.setValue("unrelated", 1);
            // An invalid QVariant means absence, so the key is left out of the file instead of
            // being written as an empty value.
            if (c.stored.isValid())
                writer.setValue(c.key, c.stored);
            writer.sync();
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Snapshot of the bytes before any setting is read, compared at the end.
        const QByteArray written = file.readAll();
        file.close();

        // A second store on the same path, so reads come from the file and not from the writer's
        // memory.
        UserDefaults defaults(path);
        EXPECT_EQ(c.read(defaults), c.expected);
        // Reading twice catches a reader that replaces an unknown value with the default on its
        // first read.
        EXPECT_EQ(c.read(defaults), c.expected) << "a second read reads the store again";
        // The raw value must still equal what was stored, including invalid for an absent key, so
        // the fallback lives only in the reader.
        EXPECT_EQ(defaults.value(c.key), c.stored);
        // Syncing after the reads would flush anything a read had written, which the byte
        // comparison below then catches.
        defaults.sync();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), written) << "reading never writes";
    }
}

// One store, value changed between reads: the second and third reads must see the new value, and
// the unmatched "elsewhere" falls back to profileFolder.
TEST(TabSettings, EveryReadSeesTheLatestStoredChoice)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/preferences.json");
    EXPECT_EQ(currentNewTabPlacement(defaults), NewTabPlacement::profileFolder);
    defaults.setValue("newTabPlacement", "sameFolder");
    EXPECT_EQ(currentNewTabPlacement(defaults), NewTabPlacement::sameFolder);
    defaults.setValue("newTabPlacement", "elsewhere");
    EXPECT_EQ(currentNewTabPlacement(defaults), NewTabPlacement::profileFolder);
}

// Row i is compared with allCases()[i], so the table order is the order the picker shows.
TEST(NewTabPlacement, CasesTitlesAndExplanations)
{
    struct Case {
        NewTabPlacement placement;
        const char *raw;
        const char *title;
        const char *explanation;
    };
    const Case cases[] = {
        {NewTabPlacement::profileFolder, "profileFolder", "Na pasta inicial do perfil",
         "Ctrl+Shift+T abre o perfil da aba selecionada na pasta inicial dele. Duplicar aba (Ctrl+Shift+D) abre na "
         "mesma pasta e no mesmo servidor. Cada aba SSH tem a própria conexão: fechar uma não derruba a outra."},
        {NewTabPlacement::sameFolder, "sameFolder", "Na mesma pasta",
         "Ctrl+Shift+T abre na pasta da aba selecionada: numa aba de perfil SSH, na mesma pasta do servidor (com o "
         "shell de lá integrado); depois de um ssh digitado, na pasta do computador de onde ele saiu. Duplicar aba "
         "(Ctrl+Shift+D) também refaz o ssh. Cada aba SSH tem a própria conexão: fechar uma não derruba a outra. "
         "Os perfis do botão Nova aba, na barra de ferramentas, abrem na pasta inicial."},
        {NewTabPlacement::sameFolderAndServer, "sameFolderAndServer", "Na mesma pasta e no mesmo servidor",
         "Ctrl+Shift+T abre como Duplicar aba (Ctrl+Shift+D), mas no fim da barra e sem a cor: na mesma pasta e, se "
         "a aba estiver num ssh, no mesmo servidor e na mesma pasta remota (com o shell de lá integrado). Cada aba "
         "SSH tem a própria conexão: fechar uma não derruba a outra. Os perfis do botão Nova aba, na barra de "
         "ferramentas, abrem na pasta inicial."},
    };
    // The size check comes first so indexing allCases inside the loop stays in range.
    ASSERT_EQ(allCases<NewTabPlacement>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<NewTabPlacement>()[i], c.placement) << "picker order";
        EXPECT_EQ(rawValue(c.placement), c.raw);
        // For this enum id and rawValue give the same string.
        EXPECT_EQ(id(c.placement), c.raw);
        EXPECT_EQ(title(c.placement), QString::fromUtf8(c.title));
        EXPECT_EQ(explanation(c.placement), QString::fromUtf8(c.explanation));
    }
    // The three-argument explanation puts the given shortcut texts where the fixed ones stand:
    // with "T" and "D", sameFolderAndServer begins "T abre como Duplicar aba (D)".
    EXPECT_TRUE(explanation(NewTabPlacement::profileFolder, "T", "D").startsWith("T abre o perfil"));
    EXPECT_TRUE(explanation(NewTabPlacement::sameFolderAndServer, "T", "D").startsWith("T abre como Duplicar aba (D)"));
}

TEST(LastTabClosePolicy, CasesTitlesAndExplanations)
{
    struct Case {
        LastTabClosePolicy policy;
        const char *raw;
        const char *title;
        const char *explanation;
    };
    const Case cases[] = {
        {LastTabClosePolicy::closeWindow, "closeWindow", "Fechar a janela",
         "Fechar a última aba fecha a janela. Se for a última janela, o OVIX continua aberto e abri-lo de novo pelo "
         "lançador de aplicativos abre outra."},
        {LastTabClosePolicy::newTab, "newTab", "Abrir uma aba nova",
         "Fechar a última aba abre uma aba nova na mesma janela, com o mesmo perfil."},
    };
    // Same picker-order check as above.
    ASSERT_EQ(allCases<LastTabClosePolicy>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<LastTabClosePolicy>()[i], c.policy);
        EXPECT_EQ(rawValue(c.policy), c.raw);
        // fromRawValue must turn each exact raw string back into its case.
        EXPECT_EQ(fromRawValue<LastTabClosePolicy>(QString::fromLatin1(c.raw)), c.policy);
        EXPECT_EQ(title(c.policy), QString::fromUtf8(c.title));
        EXPECT_EQ(explanation(c.policy), QString::fromUtf8(c.explanation));
    }
}

} // namespace
