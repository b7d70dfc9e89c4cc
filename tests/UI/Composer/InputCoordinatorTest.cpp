#include "UI/Composer/InputCoordinator.h"

#include "Assistant/AssistantController.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/TerminalContainerView.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

using Owner = InputCoordinator::Owner;
using Reason = TerminalInputMode::ProgramReason;

TEST(InputCoordinatorOwner, DecisionTable)
{
    const QUuid tab = QUuid::createUuid();
    const QUuid terminalDocument = QUuid::createUuid();
    const QUuid assistantDocument = QUuid::createUuid();
    const TerminalInputMode composer = TerminalInputMode::composer();
    const TerminalInputMode secret = TerminalInputMode::program(Reason::secretPrompt);
    const TerminalInputMode focused = TerminalInputMode::program(Reason::userFocusedTerminal);
    struct Case {
        const char *name;
        ComposerMode mode;
        bool running;
        TerminalInputMode inputMode;
        bool agentKeyboard;
        Owner owner;
    };
    const Case cases[] = {
        {"terminal, not running", ComposerMode::terminal, false, composer, false, Owner::none()},
        {"terminal, not running, program mode", ComposerMode::terminal, false, secret, false, Owner::none()},
        {"terminal, at the bar", ComposerMode::terminal, true, composer, false, Owner::composer(terminalDocument)},
        {"terminal, secret prompt", ComposerMode::terminal, true, secret, false, Owner::terminal(tab)},
        {"terminal, user focus", ComposerMode::terminal, true, focused, false, Owner::terminal(tab)},
        {"assistant, full-screen program", ComposerMode::assistant, true, secret, false,
         Owner::composer(assistantDocument)},
        {"assistant, not running", ComposerMode::assistant, false, composer, false,
         Owner::composer(assistantDocument)},
        {"assistant, agent keyboard", ComposerMode::assistant, true, focused, true, Owner::terminal(tab)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InputCoordinator::decide(
                      {c.mode, c.running, c.inputMode, c.agentKeyboard, tab, terminalDocument, assistantDocument}),
                  c.owner);
    }
    EXPECT_NE(Owner::composer(tab), Owner::terminal(tab));
}

void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

// Types `text` key by key into `target`, as a keyboard would.
void typeKeys(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            pressKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else if (c.isLetter())
            pressKey(target, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, QString(c));
        else
            pressKey(target, c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(c.unicode()), Qt::NoModifier, QString(c));
    }
}

// A window with a tab's real terminal (a real shell on a pseudo-terminal), a
// plain editor standing in for its input bar and a search field of another
// panel, wired to the coordinator as the tab view wires it.
class CoordinatorWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_tab = std::make_unique<TerminalTab>(localProfile(QStringLiteral("/usr/bin/bash"), homePath()),
                                              QUuid::createUuid(), nullptr);
        m_idle = std::make_unique<TerminalTab>(localProfile(QStringLiteral("/usr/bin/bash"), homePath()),
                                               QUuid::createUuid(), nullptr);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_search = new QLineEdit;
        layout->addWidget(m_search);
        m_button = new QPushButton(QStringLiteral("Tema"));
        layout->addWidget(m_button);
        m_container = TerminalContainerView::mount(session(), &ThemeStore::shared());
        layout->addWidget(m_container, 1);
        m_editorFrame = new QWidget;
        m_editorFrame->setFocusPolicy(Qt::StrongFocus);
        auto *frameLayout = new QVBoxLayout(m_editorFrame);
        m_editor = new QPlainTextEdit;
        frameLayout->addWidget(m_editor);
        layout->addWidget(m_editorFrame);

        m_input.editorFor = [this](const ComposerSession &document) {
            return &document == &m_tab->terminalComposer() ? m_editor : nullptr;
        };
        session().onCommandCompleted = [this](const CommandRecord &record) { m_records.push_back(record); };
        const auto follow = [this] { m_input.reconcile(m_tab.get(), true, true); };
        QObject::connect(&session(), &TerminalSession::inputModeChanged, follow);
        QObject::connect(&session(), &TerminalSession::isRunningChanged, follow);

        m_window->resize(720, 520);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return m_window->isActiveWindow(); }));
        m_input.attach(m_window.get());
        m_input.reconcile(m_tab.get(), false, false);
        ASSERT_TRUE(waitForPrompt(session()));
    }

    void TearDown() override
    {
        session().terminate();
        m_window.reset();
        SessionEnvironment::TearDown();
    }

    TerminalSession &session() const { return m_tab->session(); }
    OVIXTerminalView *view() const { return session().terminalView(); }
    Owner composerOwner() const { return Owner::composer(m_tab->terminalComposer().id()); }

    std::unique_ptr<TerminalTab> m_tab;
    std::unique_ptr<TerminalTab> m_idle; // never started
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_search = nullptr;
    QPushButton *m_button = nullptr;
    TerminalContainerView *m_container = nullptr;
    QWidget *m_editorFrame = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    InputCoordinator m_input;
};

// At the prompt the bar owns the keyboard: whatever reaches the terminal view
// goes into the bar in the order typed, also while the bar cannot take the
// focus yet; never to the shell, and at most 64 waiting inputs.
TEST_F(CoordinatorWindow, KeysTypedIntoTheTerminalReachTheBarInOrder)
{
    EXPECT_EQ(m_input.owner(), composerOwner());
    EXPECT_TRUE(m_editor->hasFocus());
    EXPECT_FALSE(m_input.pendingFocus());

    // The user clicked into the terminal to select text, then types.
    view()->setFocus();
    ASSERT_TRUE(view()->hasFocus());
    typeKeys(view(), QStringLiteral("echo ab"));
    EXPECT_TRUE(m_editor->hasFocus());
    EXPECT_EQ(m_editor->toPlainText(), QStringLiteral("echo ab"));

    // The bar is on its way back and refuses the focus: input waits.
    m_editor->setEnabled(false);
    view()->setFocus();
    typeKeys(view(), QStringLiteral("\r"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ção"));
    QApplication::sendEvent(view(), &commit);
    view()->paste(QStringLiteral("P"));
    typeKeys(view(), QString(70, QLatin1Char('z')));
    EXPECT_EQ(m_input.redirectedCount(), InputCoordinator::kMaxRedirected);
    EXPECT_TRUE(m_input.pendingFocus());
    EXPECT_EQ(m_editor->toPlainText(), QStringLiteral("echo ab"));

    m_editor->setEnabled(true);
    m_input.surfaceDidMount(m_idle->id());
    EXPECT_TRUE(m_input.pendingFocus()) << "another tab's surface applies nothing";
    m_input.surfaceDidMount(m_tab->id());
    EXPECT_FALSE(m_input.pendingFocus());
    EXPECT_TRUE(m_editor->hasFocus());
    // Return, the commit, the end of composing that comes with it and the
    // paste leave room for 60 of the 70 keys.
    EXPECT_EQ(m_editor->toPlainText().toStdString(),
              (QStringLiteral("echo ab\nçãoP") + QString(60, QLatin1Char('z'))).toStdString());
    EXPECT_EQ(m_input.redirectedCount(), 0);

    // Text still being composed arrives as such, its caret with it.
    QInputMethodEvent composing(QStringLiteral("ã"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
    QApplication::sendEvent(view(), &composing);
    EXPECT_EQ(m_editor->textCursor().block().layout()->preeditAreaText(), QStringLiteral("ã"));

    // Switching tabs empties the queue: nothing typed for one tab reaches another.
    m_editor->setEnabled(false);
    typeKeys(view(), QStringLiteral("q"));
    EXPECT_EQ(m_input.redirectedCount(), 1);
    m_input.reconcile(m_idle.get(), false, false);
    EXPECT_EQ(m_input.owner(), Owner::none());
    EXPECT_EQ(m_input.redirectedCount(), 0);
    EXPECT_FALSE(m_input.pendingFocus()) << "nobody to focus";
    typeKeys(view(), QStringLiteral("r"));
    EXPECT_EQ(m_input.redirectedCount(), 0) << "input of a tab no longer served is dropped";

    EXPECT_FALSE(viewText(session()).contains(QStringLiteral("echo ab"))) << "nothing reached the shell";
    EXPECT_FALSE(viewText(session()).contains(QStringLiteral("zzz")));
}

// A password prompt takes the keyboard: the terminal gets the focus and the
// keys, and the prompt's end hands the keyboard back to the bar.
TEST_F(CoordinatorWindow, SecretPromptTakesTheKeyboardAndGivesItBack)
{
    const std::size_t before = m_records.size();
    ASSERT_TRUE(session().submit(QStringLiteral("read -s answer")));
    ASSERT_TRUE(waitUntil([&] { return session().isEchoOff(); }, kShellTimeoutMs));
    m_clock.advance(300ms);
    // The shell may turn echo off before the session has read its report of
    // the command's start, which checks again.
    ASSERT_TRUE(waitUntil([&] { return session().inputMode() == TerminalInputMode::program(Reason::secretPrompt); },
                          kShellTimeoutMs));
    EXPECT_EQ(m_input.owner(), Owner::terminal(m_tab->id()));
    EXPECT_TRUE(view()->hasFocus()) << "an automatic request from the bar's own editor is applied";

    typeKeys(view(), QStringLiteral("hunter2\r"));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));
    EXPECT_EQ(m_records.back().exitCode, 0);
    ASSERT_TRUE(waitForPrompt(session()));
    EXPECT_EQ(m_input.owner(), composerOwner());
    EXPECT_TRUE(m_editor->hasFocus());
    EXPECT_TRUE(m_editor->toPlainText().isEmpty());
}

// Automatic requests give way to a view the user works in; manual ones always
// take the focus; a request waits for the window's activation and for a
// target that can take the focus, and is cleared only when it did.
TEST_F(CoordinatorWindow, FocusRequestsManualAndAutomatic)
{
    m_search->setFocus();
    m_input.requestFocus(true);
    EXPECT_TRUE(m_search->hasFocus());
    EXPECT_FALSE(m_input.pendingFocus()) << "given up, not kept";
    m_input.requestFocus(false);
    EXPECT_TRUE(m_editor->hasFocus());

    // A container around the editor is the tab's own: the request goes on.
    m_editorFrame->setFocus();
    ASSERT_TRUE(m_editorFrame->hasFocus());
    m_input.requestFocus(true);
    EXPECT_TRUE(m_editor->hasFocus());

    // A button holds the focus only where Qt left it: the request goes on.
    // Typing that a focused button has no use for goes to the bar.
    m_button->setFocus();
    m_input.requestFocus(true);
    EXPECT_TRUE(m_editor->hasFocus());
    m_editor->clear();
    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_A);
    EXPECT_TRUE(m_editor->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    EXPECT_EQ(m_editor->toPlainText(), QStringLiteral("ab"));
    // Return in a text field, which the field passes on, stays out of the bar.
    m_search->setFocus();
    QTest::keyClick(m_search, Qt::Key_Return);
    EXPECT_TRUE(m_search->hasFocus());
    EXPECT_EQ(m_editor->toPlainText(), QStringLiteral("ab"));
    m_editor->clear();
    m_input.requestFocus(false);

    // The editor goes away for a moment (disabled) and Qt passes the focus
    // on to the button: the editor takes it back when it returns.
    ASSERT_TRUE(m_editor->hasFocus());
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_editor->setEnabled(false);
    ASSERT_FALSE(m_editor->hasFocus());
    m_editor->setEnabled(true);
    m_input.surfaceDidMount(m_tab->id());
    EXPECT_TRUE(m_editor->hasFocus());

    // The same owner and tab without a transition asks for nothing.
    m_search->setFocus();
    m_input.reconcile(m_tab.get(), false, true);
    EXPECT_TRUE(m_search->hasFocus());
    EXPECT_FALSE(m_input.pendingFocus());

    // Another window is active: the request waits, and stays manual. The
    // window gives the search field its focus back when it is activated
    // again; the waiting request then moves it.
    m_search->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    m_input.requestFocus(false);
    m_input.requestFocus(true);
    EXPECT_TRUE(m_input.pendingFocus());
    EXPECT_FALSE(m_input.pendingFocusIsAutomatic());
    m_window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return m_editor->hasFocus(); }));
    EXPECT_FALSE(m_input.pendingFocus());

    // A target that refuses keeps the request; detached, nothing applies it.
    m_editor->setEnabled(false);
    m_input.requestFocus(false);
    EXPECT_TRUE(m_input.pendingFocus());
    m_input.attach(nullptr);
    m_editor->setEnabled(true);
    m_input.surfaceDidMount(m_tab->id());
    EXPECT_TRUE(m_input.pendingFocus());
    m_input.attach(m_window.get());
    EXPECT_FALSE(m_input.pendingFocus());
    EXPECT_TRUE(m_editor->hasFocus());
}

// The toggle, a click in the bar and a click in the terminal while a command
// runs that has not taken the keyboard; none of them moves the keyboard at
// the prompt or in assistant mode without an agent command.
TEST_F(CoordinatorWindow, ToggleAndClicksMoveTheKeyboard)
{
    m_input.toggleKeyboardOwner(*m_tab);
    EXPECT_EQ(m_input.owner(), composerOwner()) << "the shell's prompt keeps the bar";
    EXPECT_TRUE(m_editor->hasFocus());

    ASSERT_TRUE(session().submit(QStringLiteral("sleep 30")));
    ASSERT_TRUE(waitUntil([&] { return session().presentation() == TerminalPresentation::foreground; },
                          kShellTimeoutMs));
    EXPECT_EQ(session().inputMode(), TerminalInputMode::composer());

    struct Step {
        const char *name;
        std::function<void()> act;
        bool terminalOwns;
    };
    const Step steps[] = {
        {"toggle hands over", [&] { m_input.toggleKeyboardOwner(*m_tab); }, true},
        {"toggle gives back", [&] { m_input.toggleKeyboardOwner(*m_tab); }, false},
        {"click in the terminal",
         [&] {
             QMouseEvent mouseDown(QEvent::MouseButtonPress, QPointF(20, 20), view()->mapToGlobal(QPointF(20, 20)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(view(), &mouseDown);
             QMouseEvent mouseUp(QEvent::MouseButtonRelease, QPointF(20, 20), view()->mapToGlobal(QPointF(20, 20)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(view(), &mouseUp);
         },
         true},
        {"click in the bar", [&] { m_input.composerClicked(m_tab->id()); }, false},
        {"toggle again", [&] { m_input.toggleKeyboardOwner(*m_tab); }, true},
        {"focus the bar", [&] { m_input.focusInput(); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(m_input.owner(), step.terminalOwns ? Owner::terminal(m_tab->id()) : composerOwner());
        EXPECT_EQ(session().userFocusedTerminal(), step.terminalOwns);
        EXPECT_TRUE(step.terminalOwns ? view()->hasFocus() : m_editor->hasFocus());
    }

    // A click in the terminal of a tab no longer served does nothing.
    m_input.reconcile(m_idle.get(), false, false);
    QMouseEvent mouseDown(QEvent::MouseButtonPress, QPointF(20, 20), view()->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &mouseDown);
    EXPECT_FALSE(session().userFocusedTerminal());
    EXPECT_EQ(m_input.owner(), Owner::none());

    // Assistant mode without an agent command: the user's moves do nothing.
    m_tab->setMode(ComposerMode::assistant);
    m_input.reconcile(m_tab.get(), false, false);
    EXPECT_EQ(m_input.owner(), Owner::composer(m_tab->assistantComposer().id()));
    m_input.focusTerminal(*m_tab);
    EXPECT_FALSE(session().userFocusedTerminal());
    EXPECT_EQ(m_input.owner(), Owner::composer(m_tab->assistantComposer().id()));
    m_tab->setMode(ComposerMode::terminal);
    m_input.reconcile(m_tab.get(), false, false);

    // Interrupted once `sleep` really runs: a ^C that reaches the shell
    // before it has started the command is the shell's, not the command's.
    ASSERT_TRUE(waitUntil([] { return grandchildRuns("sleep"); }, kShellTimeoutMs));
    const std::size_t before = m_records.size();
    EXPECT_TRUE(session().sendComposerControl(0x03));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));
    EXPECT_EQ(m_records.back().command, QStringLiteral("sleep 30"));
}

} // namespace
