/*
 * Checks the shared settings form pieces: the note style that settingsNote gives any label,
 * sections stacked in a SettingsForm with toggles, pickers, fields and notes, and the link button.
 * Two helpers find a label by its opening words and check a label against the note style. The same
 * check then covers notes made fresh, labels restyled in place, and the notes of the autocomplete
 * and account panes. Layout checks show the form and wait for it to be exposed before reading
 * geometry, since widget positions are only settled then.
 */
#include "UI/Settings/SettingsForm.h"

#include "UI/Account/AccountSettingsView.h"
#include "UI/Account/AccountSignInForm.h"
#include "UI/Account/AccountSubmitButton.h"
#include "UI/Account/AccountViewScene.h"
#include "UI/Assistant/AssistantSettingsView.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/History/HistoryBrowserFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Searches every QLabel below pane, at any depth, in findChildren order. Returns the first whose
// text begins with start, or null when none does, which expectNote then reports as a failure.
QLabel *labelStartingWith(const QWidget &pane, const QString &start)
{
    for (QLabel *label : pane.findChildren<QLabel *>()) {
        if (label->text().startsWith(start))
            return label;
    }
    return nullptr;
}

// Holds the note style: 12 pixels whatever the parent's font, placeholder colour, plain text and
// wrapping. ASSERT_TRUE in a void helper only leaves this helper, so a null note fails the test
// without the reads below running.
void expectNote(const QLabel *note)
{
    ASSERT_TRUE(note);
    // Names the note in any failure message, since one test calls this for several labels.
    SCOPED_TRACE(note->text().toStdString());
    EXPECT_EQ(note->font().pixelSize(), 12);
    EXPECT_EQ(note->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->wordWrap());
}

TEST(SettingsForm, ANoteIsSmallSecondaryPlainText)
{
    QWidget parent;
    // A child label would inherit the parent's 20-pixel font; the note must still come out at 12,
    // so its size has to be set on the note itself.
    QFont big = parent.font();
    big.setPixelSize(20);
    parent.setFont(big);
    // The bold tags test the plain-text rule: they must stay literal characters rather than become
    // markup.
    QLabel *made = settingsNote(QStringLiteral("<b>texto</b>"), &parent);
    expectNote(made);
    EXPECT_EQ(made->parentWidget(), &parent);
    // The overload taking an existing label restyles it in place and hands back the same pointer.
    auto *existing = new QLabel(QStringLiteral("outro"), &parent);
    EXPECT_EQ(settingsNote(existing), existing);
    expectNote(existing);
}

// The panes written before the shared note style use it now.
TEST(SettingsForm, TheAccountAndAutocompletePanesNotesUseTheNoteStyle)
{
    // The autocomplete pane is built over the history fixture's workspace and completion store,
    // with an undo stack of its own; its two notes are found by their opening words.
    HistoryScene history;
    QUndoStack undo;
    AutocompleteSettingsView autocomplete(*history.workspace, *history.completions, &undo);
    expectNote(labelStartingWith(autocomplete, QStringLiteral("Estes comandos aparecem como sugestão")));
    expectNote(labelStartingWith(autocomplete, QStringLiteral("Adicione, por exemplo")));

    // The sign-out note only exists once signed in. The test fills the form, submits, and
    // completes the scene API's last request with a session before waiting for the note.
    AccountViewScene scene;
    AccountSettingsView account(scene.account, scene.themes, scene.memory);
    AccountSignInForm *form = account.form();
    ASSERT_TRUE(form);
    form->emailField()->setText(QStringLiteral("ana@example.com"));
    form->passwordField()->setText(QStringLiteral("pw"));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    scene.api->completeLast(AccountViewScene::session());
    ASSERT_TRUE(waitUntil([&] { return account.signOutNote() != nullptr; }));
    expectNote(account.signOutNote());
}

TEST(SettingsForm, SectionsStackInOrderAtTheBaseSizeAndRowsCanLeave)
{
    SettingsForm form;
    // 14 pixels is the form's base size, and the toggle below is checked to carry it too.
    EXPECT_EQ(form.font().pixelSize(), 14);
    SettingsSection *first = form.addSection(QStringLiteral("Primeira"));
    SettingsSection *second = form.addSection(QStringLiteral("Segunda"));
    QCheckBox *toggle = first->addToggle(QStringLiteral("Ligar"));
    QComboBox *picker = first->addPicker(QStringLiteral("Escolha"));
    QLabel *note = first->addNote(QStringLiteral("Uma nota."));
    form.resize(400, 600);
    form.show();
    // Geometry is read only after the window is exposed, when the layouts have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_LT(first->geometry().bottom(), second->geometry().top()) << "in the order added, from the top";
    EXPECT_EQ(toggle->text(), QStringLiteral("Ligar"));
    EXPECT_EQ(toggle->font().pixelSize(), 14);
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Escolha"));
    // The picker's title is a separate label, found by its text, whose buddy is the picker and
    // which sits to its left.
    auto *label = qobject_cast<QLabel *>(labelStartingWith(*first, QStringLiteral("Escolha")));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->buddy(), picker);
    EXPECT_LT(label->geometry().right(), picker->geometry().left()) << "the label before its menu";
    expectNote(note);

    // Hiding a row must take its whole height out. With a 20-pixel note in a 100-pixel section,
    // the hint must drop to 80 or less, hence the bound tall - note height + 1. Showing the row
    // again must give back exactly the earlier height.
    const int tall = first->sizeHint().height();
    first->setRowVisible(note, false);
    EXPECT_FALSE(first->isRowVisible(note));
    EXPECT_LT(first->sizeHint().height(), tall - note->sizeHint().height() + 1);
    first->setRowVisible(note, true);
    EXPECT_EQ(first->sizeHint().height(), tall);
}

TEST(SettingsForm, FieldsOfEverySectionStartInOneColumnThatStaysAsRowsComeAndGo)
{
    SettingsForm form;
    SettingsSection *first = form.addSection(QStringLiteral("Perfil"));
    SettingsSection *second = form.addSection(QStringLiteral("Assistente"));
    auto *name = new QLineEdit;
    first->addField(QStringLiteral("Nome"), name);
    auto *folder = new QLineEdit;
    first->addField(QStringLiteral("Pasta local inicial"), folder);
    QComboBox *provider = second->addPicker(QStringLiteral("Provedor"));
    auto *workspace = new QLineEdit;
    second->addField(QStringLiteral("ID do workspace (opcional)"), workspace);
    second->setRowVisible(workspace, false);
    form.resize(600, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The left edge of a field in form coordinates, so that fields in different sections compare
    // on one axis.
    const auto left = [&](const QWidget *field) { return field->mapTo(&form, QPoint(0, 0)).x(); };
    const auto column = [&] { return QList<int>{left(name), left(folder), left(provider)}; };
    const int start = left(name);
    // Fields from both sections start at the same x, although their labels differ in width and sit
    // in separate sections.
    EXPECT_EQ(column(), (QList<int>{start, start, start}));
    // The hidden row's label is the widest: the column was wide enough for it already.
    second->setRowVisible(workspace, true);
    // Lets the layout react to the row just shown before positions are read again.
    QApplication::processEvents();
    EXPECT_EQ(column(), (QList<int>{start, start, start}));
    EXPECT_EQ(left(workspace), start);
}

TEST(SettingsForm, TheLinkButtonIsNeverTheDefaultAndAnswersTheKeyboard)
{
    QWidget window;
    auto *link = new SettingsLinkButton(QStringLiteral("Entrar…"), &window);
    EXPECT_FALSE(link->autoDefault());
    EXPECT_FALSE(link->isDefault());
    const QFontMetrics metrics(link->font());
    // The hint is checked against the font metrics: at least the text's advance and at most 8
    // pixels more, so no button frame is added.
    EXPECT_GE(link->sizeHint().width(), metrics.horizontalAdvance(link->text()));
    EXPECT_LE(link->sizeHint().width(), metrics.horizontalAdvance(link->text()) + 8) << "its title, no bevel";
    QSignalSpy clicks(link, &QPushButton::clicked);
    // The window must be active for setFocus to give the link keyboard focus; then Space on the
    // focused push button emits clicked once.
    ASSERT_TRUE(activate(window));
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
