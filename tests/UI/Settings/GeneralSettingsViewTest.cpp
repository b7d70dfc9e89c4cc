/*
 * Checks the general settings pane against stored preferences, using a StandardPreferencesScope
 * fixture and two ViewWorkspace windows that each report both workspaces as every workspace. The
 * tests drive the pane with key presses and mouse clicks, then read back what
 * StandardPreferencesScope stores, and build a second pane to see the values loaded again. Other
 * tests write preferences around the pane through TabSettings and expect the controls and notes to
 * follow, and trace the reset button across both windows' labels. A last test covers
 * SegmentedControl alone: its accessible roles, its arrow-key navigation, and that only user
 * clicks or keys emit activated.
 */
#include "UI/Settings/GeneralSettingsView.h"

#include "UI/Settings/SegmentedControl.h"
#include "UI/Settings/SettingsPreferencesScope.h"
#include "UI/Workspace/WorkspaceViewFixture.h"
#include "Workspace/LabelPreferences.h"
#include "Workspace/TabSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Two windows of one application, each seeing both.
class GeneralSettings : public ::testing::Test
{
protected:
    // Both windows get the same lambda, so either window's every-workspace list yields the two
    // workspaces; the reset test relies on this to count a name set only in the second window.
    void SetUp() override
    {
        // The lambda captures this rather than the two pointers, so the list is built at call time
        // from the workspaces as they are then.
        const auto both = [this] { return QList<Workspace *>{first.workspace.get(), second.workspace.get()}; };
        first->everyWorkspace = both;
        second->everyWorkspace = both;
    }

    // Declared first, so it is constructed before both windows and destroyed after them; the tests
    // read stored values through its static accessors.
    StandardPreferencesScope preferences;
    ViewWorkspace first;
    ViewWorkspace second{{false, false}};
};

// Moves a combo box one item down with a Down key press, as a user would; focus comes first so the
// key event reaches the box, and the tests then expect the pane to have stored the new item.
void pickNext(QComboBox *picker)
{
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
}

// The pane opens on the defaults without writing any key; then one change per control is expected
// to be stored at once, each with its own string or bool value.
TEST_F(GeneralSettings, DefaultsShowAndEachChangeIsStoredAtOnce)
{
    GeneralSettingsView pane(*first);
    pane.show();
    EXPECT_EQ(pane.accessibleName(), "Geral");
    EXPECT_EQ(pane.newTabPicker()->currentText(), "Na pasta inicial do perfil");
    EXPECT_EQ(pane.newTabPicker()->accessibleName(), "Nova aba (Ctrl+Shift+T)");
    EXPECT_EQ(pane.lastTabPicker()->currentText(), "Fechar a janela");
    EXPECT_EQ(pane.titleSizePicker()->segment(pane.titleSizePicker()->currentIndex())->text(), "Médio");
    EXPECT_TRUE(pane.labelsToggle()->isChecked());
    // An invalid QVariant means the key is absent, so showing the pane must not persist the
    // defaults.
    EXPECT_FALSE(StandardPreferencesScope::storedValue(kNewTabPlacementKey).isValid()) << "showing writes nothing";
    EXPECT_FALSE(StandardPreferencesScope::storedValue(LabelPreferences::kEnabledKey).isValid());

    // From the default first item, one step down selects the second item in each picker, stored
    // below as "sameFolder" and "newTab".
    pickNext(pane.newTabPicker());
    pickNext(pane.lastTabPicker());
    // Segment 2 is the third title size and is stored as "large"; index 1, "Médio", is the
    // default.
    QTest::mouseClick(pane.titleSizePicker()->segment(2), Qt::LeftButton);
    QTest::mouseClick(pane.labelsToggle(), Qt::LeftButton);

    EXPECT_EQ(StandardPreferencesScope::storedValue(kNewTabPlacementKey), QVariant(QStringLiteral("sameFolder")));
    EXPECT_EQ(StandardPreferencesScope::storedValue(kLastTabClosePolicyKey), QVariant(QStringLiteral("newTab")));
    EXPECT_EQ(StandardPreferencesScope::storedValue(kTabTitleSizeKey), QVariant(QStringLiteral("large")));
    const QVariant labels = StandardPreferencesScope::storedValue(LabelPreferences::kEnabledKey);
    // The labels switch is stored as a real bool and not as a string, so a reader that checks the
    // type gets false.
    EXPECT_EQ(labels.typeId(), QMetaType::Bool);
    EXPECT_FALSE(labels.toBool());

    // A second pane, as after a restart, reads them back.
    GeneralSettingsView again(*first);
    // This pane is never shown, so the values must already be loaded when it is constructed.
    EXPECT_EQ(again.newTabPicker()->currentText(), "Na mesma pasta");
    EXPECT_EQ(again.lastTabPicker()->currentText(), "Abrir uma aba nova");
    EXPECT_EQ(again.titleSizePicker()->currentIndex(), 2);
    EXPECT_FALSE(again.labelsToggle()->isChecked());
}

// Each placement note is checked only by its start and end, and the loop steps the picker through
// all three placements in order.
TEST_F(GeneralSettings, EachNoteFollowsItsChoice)
{
    GeneralSettingsView pane(*first);
    pane.show();
    const QString ownConnection = QStringLiteral("Cada aba SSH tem a própria conexão: fechar uma não derruba a outra.");
    const struct {
        QString start;
        QString end;
    } placements[] = {
        {"Ctrl+Shift+T abre o perfil da aba selecionada na pasta inicial dele. Duplicar aba (Ctrl+Shift+D) abre",
         ownConnection},
        {"Ctrl+Shift+T abre na pasta da aba selecionada:", "Os perfis do botão Nova aba, na barra de ferramentas, abrem "
                                                           "na pasta inicial."},
        {"Ctrl+Shift+T abre como Duplicar aba (Ctrl+Shift+D), mas no fim da barra", "abrem na pasta inicial."},
    };
    // Iteration 0 checks the default before any key press; iterations 1 and 2 each step one item
    // down, so index i matches placements[i].
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            pickNext(pane.newTabPicker());
        EXPECT_TRUE(pane.newTabNote()->text().startsWith(placements[i].start)) << pane.newTabNote()->text().toStdString();
        EXPECT_TRUE(pane.newTabNote()->text().endsWith(placements[i].end));
    }
    EXPECT_EQ(pane.lastTabNote()->text(), "Fechar a última aba fecha a janela. Se for a última janela, o OVIX continua "
                                          "aberto e abri-lo de novo pelo lançador de aplicativos abre outra.");
    // One step moves the close policy from closing the window to opening a new tab, and the note
    // changes with it.
    pickNext(pane.lastTabPicker());
    EXPECT_EQ(pane.lastTabNote()->text(), "Fechar a última aba abre uma aba nova na mesma janela, com o mesmo perfil.");

    EXPECT_EQ(pane.labelsNoteLabel()->text(),
              "Clique duas vezes numa aba para renomeá-la (Ctrl+Alt+Shift+T) ou clique nela com o botão direito para "
              "escolher uma cor. Clique no título da janela para definir o nome, a cor e o tamanho do nome "
              "(Ctrl+Alt+Shift+N).");
    // Turning the switch off replaces the note with the off-state text, which says the names and
    // colors are kept.
    QTest::mouseClick(pane.labelsToggle(), Qt::LeftButton);
    EXPECT_EQ(pane.labelsNoteLabel()->text(),
              "Desligado, as abas mostram o título do terminal e as janelas, o host, sem cores. O que você definiu fica "
              "guardado e volta quando ligar de novo.");

    // The application's own bindings replace the built-in texts.
    GeneralSettingsView::ShortcutTexts texts;
    // Only newTab and nameWindow are set; the other shortcut fields keep whatever a default
    // ShortcutTexts holds.
    texts.newTab = QStringLiteral("F1");
    texts.nameWindow = QStringLiteral("F9");
    // The picker's accessible name and the current note are rewritten in place, on the pane that
    // is already shown.
    pane.setShortcutTexts(texts);
    EXPECT_EQ(pane.newTabPicker()->accessibleName(), "Nova aba (F1)");
    EXPECT_TRUE(pane.newTabNote()->text().startsWith("F1 abre"));
    // labelsNote is static, so the on-state text is built straight from the given texts and ends
    // with the name-window binding.
    EXPECT_TRUE(GeneralSettingsView::labelsNote(true, texts).endsWith("(F9)."));
}

// Values of the wrong type or with unknown spellings are written before the pane exists; the pane
// must show each control's default and leave the stored values untouched.
TEST_F(GeneralSettings, UnknownStoredValuesShowTheDefaultAndStayUntilTheUserChooses)
{
    UserDefaults &defaults = StandardPreferencesScope::defaults();
    defaults.setValue(QString::fromLatin1(kTabTitleSizeKey), QStringLiteral("Huge"));
    // An int where the other tests store a string, so both the type and the spelling are checked.
    defaults.setValue(QString::fromLatin1(kNewTabPlacementKey), 3);
    defaults.setValue(QString::fromLatin1(kLastTabClosePolicyKey), QStringLiteral("minimize"));
    defaults.setValue(QString::fromLatin1(LabelPreferences::kEnabledKey), QStringLiteral("no"));
    GeneralSettingsView pane(*first);
    pane.show();
    EXPECT_EQ(pane.titleSizePicker()->currentIndex(), 1) << "Médio";
    EXPECT_EQ(pane.newTabPicker()->currentIndex(), 0);
    EXPECT_EQ(pane.lastTabPicker()->currentIndex(), 0);
    EXPECT_TRUE(pane.labelsToggle()->isChecked());
    // The odd values survive showing the pane: nothing is rewritten until the user acts.
    EXPECT_EQ(StandardPreferencesScope::storedValue(kTabTitleSizeKey), QVariant(QStringLiteral("Huge")));
    EXPECT_EQ(StandardPreferencesScope::storedValue(kNewTabPlacementKey), QVariant(3));
    EXPECT_EQ(StandardPreferencesScope::storedValue(LabelPreferences::kEnabledKey), QVariant(QStringLiteral("no")));

    // Choosing the default that is shown is a choice: it is stored.
    QTest::mouseClick(pane.titleSizePicker()->segment(1), Qt::LeftButton);
    // Clicking the segment that is already shown still counts as a choice, so "medium" replaces
    // "Huge".
    EXPECT_EQ(StandardPreferencesScope::storedValue(kTabTitleSizeKey), QVariant(QStringLiteral("medium")));
}

// Writes go through TabSettings on the same defaults after the pane is shown, and the pane must
// follow them, notes included.
TEST_F(GeneralSettings, FollowsWhatIsWrittenElsewhere)
{
    GeneralSettingsView pane(*first);
    pane.show();
    TabSettings::setTabTitleSize(StandardPreferencesScope::defaults(), TitleSize::small);
    TabSettings::setLabelsEnabled(StandardPreferencesScope::defaults(), false);
    TabSettings::setNewTabPlacement(StandardPreferencesScope::defaults(), NewTabPlacement::sameFolderAndServer);
    // Index 0 is the small size; index 2 is the third placement.
    EXPECT_EQ(pane.titleSizePicker()->currentIndex(), 0);
    EXPECT_FALSE(pane.labelsToggle()->isChecked());
    EXPECT_TRUE(pane.labelsNoteLabel()->text().startsWith("Desligado"));
    EXPECT_EQ(pane.newTabPicker()->currentIndex(), 2);
    EXPECT_TRUE(pane.newTabNote()->text().startsWith("Ctrl+Shift+T abre como Duplicar aba"));
}

// The button is enabled while any window has a tab name or a color, counting the other window and
// labels hidden by turning the switch off.
TEST_F(GeneralSettings, TheResetFollowsLabelsInEveryWindowAndClearsThemAll)
{
    GeneralSettingsView pane(*first);
    pane.show();
    QPushButton *reset = pane.resetButton();
    EXPECT_EQ(reset->text(), "Redefinir nomes e cores…");
    EXPECT_FALSE(reset->isEnabled());

    // A name in the other window counts, and so do names hidden by the switch.
    second->renameTab(second.tab(1).id(), QStringLiteral("servidor"));
    // The name is set in the second window, which the pane sees only through everyWorkspace.
    EXPECT_TRUE(reset->isEnabled());
    QTest::mouseClick(pane.labelsToggle(), Qt::LeftButton);
    EXPECT_TRUE(reset->isEnabled());
    // std::nullopt removes the name, which leaves no labels anywhere, so the button disables
    // again.
    second->renameTab(second.tab(1).id(), std::nullopt);
    EXPECT_FALSE(reset->isEnabled());
    first->setWindowColor(LabelColor::green);
    EXPECT_TRUE(reset->isEnabled());
    // A tab color in the second window, so confirming must clear both windows.
    second->setColor(LabelColor::blue, second.tab(0).id());

    // Return presses "Cancelar": nothing is cleared.
    QTest::mouseClick(reset, Qt::LeftButton);
    // resetConfirmation returns the open question or null, which lets the test reach a box that
    // does not block.
    QMessageBox *question = pane.resetConfirmation();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "Redefinir nomes e cores?");
    EXPECT_EQ(question->defaultButton()->text(), "Cancelar");
    EXPECT_EQ(question->escapeButton()->text(), "Cancelar");
    // Return activates the default button, Cancelar, so nothing is cleared.
    QTest::keyClick(question, Qt::Key_Return);
    // Lets queued events run so the box finishes closing before its pointer is checked.
    ViewWorkspace::settle();
    EXPECT_FALSE(pane.resetConfirmation());
    EXPECT_TRUE(first->hasLabels());
    EXPECT_TRUE(second->hasLabels());

    QTest::mouseClick(reset, Qt::LeftButton);
    question = pane.resetConfirmation();
    ASSERT_TRUE(question);
    QAbstractButton *confirm = nullptr;
    // The confirm button is found by its text, since it is not the default.
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == "Redefinir")
            confirm = button;
    }
    ASSERT_TRUE(confirm);
    EXPECT_EQ(question->buttonRole(confirm), QMessageBox::DestructiveRole);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ViewWorkspace::settle();
    EXPECT_FALSE(first->hasLabels());
    EXPECT_FALSE(second->hasLabels());
    // With every label gone, the button disables itself.
    EXPECT_FALSE(reset->isEnabled());
}

// Only clicks and arrow keys count as choices: setCurrentIndex from code emits nothing, so chosen
// collects 2 and then 1.
TEST(SegmentedControl, IsARadioGroupThatReportsOnlyTheUsersChoices)
{
    SegmentedControl control(QStringLiteral("Forma"));
    for (const char *title : {"Bloco", "Linha vertical", "Sublinhado"})
        control.addSegment(QString::fromUtf8(title), QString::fromUtf8(title).toLower());
    QList<int> chosen;
    QObject::connect(&control, &SegmentedControl::activated, [&](int index) { chosen.append(index); });
    control.setCurrentIndex(0);
    EXPECT_TRUE(chosen.isEmpty()) << "the program's setting is no choice";
    control.show();

    EXPECT_EQ(QAccessible::queryAccessibleInterface(&control)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&control)->text(QAccessible::Name), "Forma");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control.segment(1))->role(), QAccessible::RadioButton);

    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    // Key focus needs an active window, so the control is made active before segment 2 is focused.
    QApplication::setActiveWindow(&control);
    control.segment(2)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control.segment(2));
    // Left from segment 2 moves both focus and the choice to segment 1.
    QTest::keyClick(control.segment(2), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), control.segment(1)) << "the arrows move focus and choice together";
    EXPECT_EQ(chosen, (QList<int>{2, 1}));
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(control.currentData(), QVariant(QStringLiteral("linha vertical")));
    EXPECT_EQ(control.indexOfData(QStringLiteral("sublinhado")), 2);
    // -1 clears the choice, leaving no segment current.
    control.setCurrentIndex(-1);
    EXPECT_EQ(control.currentIndex(), -1);
}

} // namespace
