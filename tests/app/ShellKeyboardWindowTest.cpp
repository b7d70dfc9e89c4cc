// Where the keyboard goes in a real window over real shells, typed as a user
// types: every key goes to whichever widget has the focus. The input bar
// takes commands, walks and completes the history; keys that reach the
// terminal view while the bar owns the keyboard land in the bar in order;
// Ctrl+R at the prompt stays in the bar; keys that a button of the window
// has no use for reach the bar; a hidden answer (`read -s`) hands the
// keyboard to the terminal and gets it back; a shell without integration
// and a continuation prompt still take what is typed.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/ShellWindows.h"

#include "Terminal/OVIXTerminalView.h"
#include "Terminal/SessionFixture.h"
#include "UI/Composer/DestinationBar.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TerminalTabContent.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace ovix;
using namespace ovix::test;

namespace {

class ShellKeyboardWindow : public ShellWindowFixture
{
protected:
    // A window whose selected tab runs `shell`, shown and active.
    app::MainWindow &openWindow(const QString &shell)
    {
        app::MainWindow &window = openShellWindow(*m_application, shell);
        EXPECT_EQ(window.workspace().selectedTab()->session().profile().shell, shell);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    // Types into whatever has the focus at each key, as the keyboard would.
    static void type(const QString &text)
    {
        for (const QChar character : text) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus) << "no widget has the focus";
            QTest::keyClick(focus, character.toLatin1());
        }
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "no widget has the focus";
        QTest::keyClick(focus, key, modifiers);
    }

    static QPlainTextEdit *editor(app::MainWindow &window)
    {
        return qobject_cast<QPlainTextEdit *>(window.tabContent()->composer()->hosted());
    }
    static bool barHasKeyboard(app::MainWindow &window)
    {
        return window.input().owner().isComposer() && QApplication::focusWidget() == editor(window);
    }
    static bool terminalHasKeyboard(app::MainWindow &window)
    {
        return window.input().owner().kind() == InputCoordinator::Owner::Kind::terminal
            && QApplication::focusWidget() == window.session()->terminalView();
    }

    // Who has the keyboard, for a failure's message.
    static std::string keyboardState(app::MainWindow &window)
    {
        const QWidget *focus = QApplication::focusWidget();
        const InputCoordinator &input = window.input();
        return QStringLiteral("owner %1, focus %2, pending %3 (automatic %4), window active %5, shell ready %6")
            .arg(int(input.owner().kind()))
            .arg(QString::fromLatin1(focus ? focus->metaObject()->className() : "none"))
            .arg(input.pendingFocus())
            .arg(input.pendingFocusIsAutomatic())
            .arg(window.isActiveWindow())
            .arg(window.session()->isShellReady())
            .toStdString();
    }

    // Lines of the screen equal to `text`: output, not the echo of a command.
    static int linesEqual(TerminalSession &session, const QString &text)
    {
        int count = 0;
        for (const QString &line : viewText(session).split(QLatin1Char('\n')))
            count += line.trimmed() == text;
        return count;
    }
};

class IntegratedShellKeyboard : public ShellKeyboardWindow, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(IntegratedShellKeyboard, TheBarAndTheTerminalPassTheKeyboardWithoutLosingAKey)
{
    app::MainWindow &window = openWindow(QString::fromLatin1(GetParam()));
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << "a new window types into its input bar; "
                                                               << keyboardState(window);

    type(QStringLiteral("echo ola-$((40+2))"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("ola-42")) == 1; }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && barHasKeyboard(window); })) << keyboardState(window);

    // The start of a finished command brings back the rest after a pause;
    // the right arrow takes it.
    type(QStringLiteral("echo o"));
    TerminalTab &tab = *window.workspace().selectedTab();
    ASSERT_TRUE(drive([&] { return tab.suggestion() == QStringLiteral("la-$((40+2))"); }))
        << tab.suggestion().toStdString();
    press(Qt::Key_Right);
    EXPECT_EQ(editor(window)->toPlainText(), QStringLiteral("echo ola-$((40+2))"));
    press(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(editor(window)->toPlainText(), QString());
    // Alt+Up walks back through what ran.
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(editor(window)->toPlainText(), QStringLiteral("echo ola-$((40+2))"));
    press(Qt::Key_U, Qt::ControlModifier);

    // Keys that reach the terminal view while the bar owns the keyboard
    // (a click left the focus there) end up in the bar, in order.
    session.terminalView()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(session.terminalView(), QStringLiteral("echo abc"));
    ASSERT_TRUE(drive([&] { return editor(window)->toPlainText() == QStringLiteral("echo abc"); }))
        << editor(window)->toPlainText().toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("abc")) == 1; }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && barHasKeyboard(window); })) << keyboardState(window);

    // At the prompt Ctrl+R is the bar's own: nothing reaches the shell and
    // the keyboard stays.
    press(Qt::Key_R, Qt::ControlModifier);
    type(QStringLiteral("echo def"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("def")) == 1; }))
        << viewText(session).toStdString();
    EXPECT_FALSE(viewText(session).contains(QStringLiteral("i-search"))) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && barHasKeyboard(window); })) << keyboardState(window);

    // Typing while a button of the window has the focus reaches the bar.
    QAbstractButton *button = nullptr;
    for (QAbstractButton *candidate : window.findChildren<QAbstractButton *>()) {
        if (candidate->isVisible() && candidate->isEnabled() && !candidate->isAncestorOf(editor(window))) {
            button = candidate;
            break;
        }
    }
    ASSERT_TRUE(button);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    type(QStringLiteral("echo ghi"));
    EXPECT_EQ(editor(window)->toPlainText(), QStringLiteral("echo ghi"));
    EXPECT_TRUE(barHasKeyboard(window));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("ghi")) == 1; }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && barHasKeyboard(window); })) << keyboardState(window);

    // A hidden answer is typed into the terminal, unseen, then the bar
    // comes back.
    type(QStringLiteral("read -s x; echo \"[$x]\""));
    press(Qt::Key_Return);
    // Typed once the shell has turned its echo off, as a user answers the
    // question the program asks.
    ASSERT_TRUE(drive([&] { return session.awaitsSecretAnswer() && terminalHasKeyboard(window); }))
        << viewText(session).toStdString();
    type(QStringLiteral("segredo"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("[segredo]")) == 1; }))
        << viewText(session).toStdString();
    EXPECT_EQ(viewText(session).count(QStringLiteral("segredo")), 1) << "the answer itself is not shown\n" << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && barHasKeyboard(window); })) << keyboardState(window);
}

// A tab whose shell has ended keeps the keyboard in its bar: what is typed
// there reaches no other control of the window (the window's title opened
// by a space and renamed by the rest), also when the tab is selected again
// later; "Reiniciar" brings a shell back, and the input bar the keyboard.
TEST_F(ShellKeyboardWindow, KeysTypedIntoAnEndedTabReachNoOtherControl)
{
    app::MainWindow &window = openWindow(QStringLiteral("/bin/bash"));
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << keyboardState(window);
    type(QStringLiteral("exit"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return !session.isRunning(); })) << viewText(session).toStdString();

    Workspace &workspace = window.workspace();
    TerminalTab &ended = *workspace.selectedTab();
    const QString title = window.titleText();
    const auto typeIntoTheEndedTab = [&] {
        ASSERT_EQ(window.tabContent() ? &window.tabContent()->tab() : nullptr, &ended);
        QWidget *bar = window.tabContent()->destinationBar();
        // Once the bars have settled: the swap that hides the input bar
        // shows the destination bar again at its end.
        ASSERT_TRUE(drive([&] { return !window.input().pendingFocus(); })) << keyboardState(window);
        type(QStringLiteral("echo zzz"));
        press(Qt::Key_Return);
        press(Qt::Key_Space);
        press(Qt::Key_Enter);
        QCoreApplication::processEvents();
        EXPECT_FALSE(workspace.editingWindowLabel()) << "the label's editor stays closed";
        EXPECT_EQ(workspace.windowLabel().title, std::nullopt);
        EXPECT_EQ(window.titleText(), title);
        EXPECT_EQ(workspace.selectedTab(), &ended);
        EXPECT_EQ(QApplication::focusWidget(), bar) << keyboardState(window);
        EXPECT_FALSE(session.isRunning());
    };
    typeIntoTheEndedTab();

    // Another tab, then the ended one again. The view of the tab left goes
    // as it does at the next turn of the application's own loop.
    const auto leaveTheTab = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    workspace.newTab();
    leaveTheTab();
    TerminalSession &other = workspace.selectedTab()->session();
    ASSERT_NE(&other, &session);
    ASSERT_TRUE(waitForPrompt(other)) << viewText(other).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << keyboardState(window);
    workspace.selectTab(ended.id());
    leaveTheTab();
    typeIntoTheEndedTab();

    QPushButton *restart = window.tabContent()->statusLine()->endedButton(EndedAction::restart);
    ASSERT_TRUE(restart);
    ASSERT_TRUE(restart->isVisible());
    restart->click();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << keyboardState(window);
    type(QStringLiteral("echo volta"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("volta")) == 1; }))
        << viewText(session).toStdString();
    EXPECT_EQ(linesEqual(session, QStringLiteral("zzz")), 0) << viewText(session).toStdString();
}

// The input bar's placeholder shows over an empty bar only: it goes with
// the first character, however that came in, and comes back when the bar
// is emptied.
// "Editar"'s Copiar, Colar and Selecionar tudo act on the focused text
// field, else on the terminal, whose paste is its Ctrl+Shift+V one.
TEST_F(ShellKeyboardWindow, TheEditItemsActOnTheFocusedFieldAndOnTheTerminal)
{
    app::MainWindow &window = openWindow(QStringLiteral("/bin/bash"));
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << keyboardState(window);
    const auto item = [&window](const QString &title) -> QAction * {
        for (QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
            if (menu->title() != QStringLiteral("Editar"))
                continue;
            for (QAction *action : menu->actions()) {
                if (action->text() == title)
                    return action;
            }
        }
        return nullptr;
    };
    QAction *copy = item(QStringLiteral("Copiar"));
    QAction *paste = item(QStringLiteral("Colar"));
    QAction *all = item(QStringLiteral("Selecionar tudo"));
    ASSERT_TRUE(copy && paste && all);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    EXPECT_TRUE(all->shortcut().isEmpty()) << "Ctrl+Shift+A switches the destination";
    QClipboard *clipboard = QGuiApplication::clipboard();

    // The input bar's text.
    QPlainTextEdit *bar = editor(window);
    type(QStringLiteral("echo marcador"));
    all->trigger();
    EXPECT_EQ(bar->textCursor().selectedText(), QStringLiteral("echo marcador"));
    clipboard->clear();
    copy->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("echo marcador"));
    bar->clear();
    paste->trigger();
    paste->trigger();
    EXPECT_EQ(bar->toPlainText(), QStringLiteral("echo marcadorecho marcador"));
    bar->clear();
    type(QStringLiteral("echo marcador"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("marcador")) == 1; }))
        << viewText(session).toStdString();

    // The find bar's field.
    window.findOutput();
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(field) << keyboardState(window);
    clipboard->setText(QStringLiteral("marc"));
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("marc"));
    all->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("marc"));
    press(Qt::Key_Escape);

    // The terminal, when no text field has the focus: all of it selected and
    // copied, and a paste reaches the shell as typed text.
    OVIXTerminalView *view = session.terminalView();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    all->trigger();
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("marcador"))) << view->selectedText().toStdString();
    clipboard->clear();
    copy->trigger();
    EXPECT_EQ(clipboard->text(), view->selectedText());
    clipboard->setText(QStringLiteral("echo colado"));
    paste->trigger();
    ASSERT_TRUE(drive([&] {
        return viewText(session).contains(QStringLiteral("echo colado")) || bar->toPlainText() == QStringLiteral("echo colado");
    })) << viewText(session).toStdString();

    // A right click on the terminal offers the same three.
    view->clearSelection();
    const QPoint point(20, 20);
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, view->mapToGlobal(point));
    QApplication::sendEvent(view, &request);
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    QStringList titles;
    for (QAction *action : popup->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles.mid(0, 3),
              (QStringList{QStringLiteral("Copiar"), QStringLiteral("Colar"), QStringLiteral("Selecionar tudo")}));
    EXPECT_FALSE(popup->actions().at(0)->isEnabled()) << "nothing selected to copy";
    popup->actions().at(2)->trigger();
    popup->close();
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("marcador")));
}

TEST_F(ShellKeyboardWindow, ThePlaceholderGoesWithTheFirstCharacter)
{
    app::MainWindow &window = openWindow(QStringLiteral("/bin/bash"));
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return barHasKeyboard(window); })) << keyboardState(window);
    QLabel *placeholder = window.tabContent()->placeholderLabel();
    EXPECT_EQ(placeholder->text(), QStringLiteral("Digite um comando…"));
    QApplication::clipboard()->setText(QStringLiteral("echo colado"));

    struct Case {
        const char *name;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"typed", [] { type(QStringLiteral("e")); }},
        {"pasted with Ctrl+Shift+V", [] { press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Alt and a letter", [] { press(Qt::Key_X, Qt::AltModifier); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(editor(window)->toPlainText(), QString());
        EXPECT_TRUE(placeholder->isVisible());
        c.put();
        ASSERT_NE(editor(window)->toPlainText(), QString()) << "the bar took the text";
        EXPECT_FALSE(placeholder->isVisible()) << "no placeholder under "
                                               << editor(window)->toPlainText().toStdString();
        press(Qt::Key_Escape);
        EXPECT_TRUE(placeholder->isVisible()) << "back over the emptied bar";
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, IntegratedShellKeyboard, ::testing::Values("/bin/bash", "/bin/zsh"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QString::fromLatin1(info.param)).fileName().toStdString();
                         });

// An unfinished quote leaves the shell at its continuation prompt; the rest
// of the command, typed next, completes it. The same holds for `sh`, which
// never integrates.
class PlainTyping : public ShellKeyboardWindow, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(PlainTyping, AContinuationPromptTakesTheRestOfTheCommand)
{
    app::MainWindow &window = openWindow(QString::fromLatin1(GetParam()));
    TerminalSession &session = *window.session();
    // `sh` never reaches an integrated prompt: its own prompt on the screen
    // says it reads.
    ASSERT_TRUE(drive([&] { return viewText(session).trimmed().endsWith(QLatin1Char('$'))
                                   || viewText(session).trimmed().endsWith(QLatin1Char('#')); }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return QApplication::focusWidget() != nullptr; }));

    type(QStringLiteral("echo \"um"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return viewText(session).trimmed().endsWith(QLatin1Char('>')); }))
        << "owner " << int(window.input().owner().kind()) << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " draft "
        << editor(window)->toPlainText().toStdString() << "\n"
        << viewText(session).toStdString();
    type(QStringLiteral("dois\""));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("dois")) == 1; }))
        << viewText(session).toStdString();
    EXPECT_EQ(linesEqual(session, QStringLiteral("um")), 1) << viewText(session).toStdString();

    type(QStringLiteral("echo fim-$((6*7))"));
    press(Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return linesEqual(session, QStringLiteral("fim-42")) == 1; }))
        << viewText(session).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, PlainTyping, ::testing::Values("/bin/bash", "/bin/zsh", "/bin/sh"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QString::fromLatin1(info.param)).fileName().toStdString();
                         });

} // namespace
