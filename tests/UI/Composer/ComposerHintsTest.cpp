/*
 * Table tests for ComposerHints, the functions that build the composer's hint line, queue note,
 * agent-line and progress choices, placeholder and send-button texts from mode and turn flags.
 * Each case fixes the flags and expects an exact Portuguese string built with linuxKeyLabels. As a
 * result, any change of wording, order or the "  ·  " separator fails here.
 */
#include "ComposerBarsTestSupport.h"
#include "UI/Composer/ComposerHints.h"

#include <gtest/gtest.h>

using namespace ovix;
using Blocker = ComposerHints::AnswerBlocker;

namespace {

// One row of hint inputs: assistant mode, agent on, turn running, a pending assistant command and
// an optional answer blocker, followed by the exact expected hint.
struct HintCase {
    bool assistant;
    bool agent;
    bool turnActive;
    bool assistantCommand;
    std::optional<Blocker> blocker;
    QString expected;
};

// The first three cases expect this terminal-mode hint no matter what the other flags say; its key
// names come from linuxKeyLabels.
const QString kTerminalHint = QStringLiteral("↵ executar  ·  Shift+↵ nova linha  ·  ↑↓ histórico  ·  esc limpa  ·  "
                                             "Ctrl+Shift+X interromper  ·  Ctrl+Shift+K terminal  ·  "
                                             "Ctrl+Shift+A assistente");

} // namespace

TEST(ComposerHints, HintFollowsModeTurnAgentAndCommand)
{
    const ComposerKeyLabels keys = test::linuxKeyLabels();
    // In assistant mode, a secret-answer blocker replaces everything but interrupt. A running turn
    // gives the queue hint. Otherwise the agent flag picks "pedir" with its agent item or
    // "enviar". The Alt+↵ item appears when a command is pending and is worded by the blocker.
    const HintCase cases[] = {
        // Terminal mode: one line whatever the rest says.
        {false, false, false, false, {}, kTerminalHint},
        {false, true, true, true, Blocker::secretAnswer, kTerminalHint},
        {false, true, true, true, Blocker::multipleLines, kTerminalHint},
        {true, false, false, false, {},
         QStringLiteral("↵ enviar  ·  Shift+↵ nova linha  ·  esc limpa  ·  Ctrl+Shift+A terminal")},
        {true, true, false, false, {},
         QStringLiteral("↵ pedir  ·  Shift+↵ nova linha  ·  esc limpa  ·  Ctrl+Shift+X interromper  ·  "
                        "Ctrl+Shift+I desligar o agente")},
        {true, false, true, false, {},
         QStringLiteral("↵ na fila  ·  Ctrl+↵ interromper e enviar  ·  Ctrl+Shift+X interromper")},
        {true, true, true, false, {},
         QStringLiteral("↵ na fila  ·  Ctrl+↵ interromper e enviar  ·  Ctrl+Shift+X interromper")},
        {true, true, false, true, {},
         QStringLiteral("↵ pedir  ·  Shift+↵ nova linha  ·  esc limpa  ·  Alt+↵ responder ao comando  ·  "
                        "Ctrl+Shift+X interromper  ·  Ctrl+Shift+I desligar o agente")},
        {true, false, true, true, Blocker::multipleLines,
         QStringLiteral("↵ na fila  ·  Ctrl+↵ interromper e enviar  ·  Alt+↵ responde com uma linha só  ·  "
                        "Ctrl+Shift+X interromper")},
        // A secret answer wins over the turn and the agent.
        {true, true, true, true, Blocker::secretAnswer,
         QStringLiteral("resposta secreta: digite no terminal  ·  Ctrl+Shift+X interromper")},
        {true, false, false, true, Blocker::secretAnswer,
         QStringLiteral("resposta secreta: digite no terminal  ·  Ctrl+Shift+X interromper")},
    };
    // The four flags are streamed into the failure message so that a failing row can be
    // identified.
    for (const HintCase &c : cases)
        EXPECT_EQ(ComposerHints::hint(c.assistant, c.agent, c.turnActive, c.assistantCommand, c.blocker, keys),
                  c.expected)
            << c.assistant << c.agent << c.turnActive << c.assistantCommand;
}

TEST(ComposerHints, HintLineQueueNoteAndAgentLine)
{
    const QString hint = QStringLiteral("↵ na fila");
    // queueNote(true, 2) gives "2 na fila  ·  ", which hintLine puts before the hint when its
    // first argument is false.
    EXPECT_EQ(ComposerHints::hintLine(false, ComposerHints::queueNote(true, 2), hint),
              QStringLiteral("2 na fila  ·  ↵ na fila"));
    EXPECT_EQ(ComposerHints::queueNote(true, 3), QStringLiteral("3 na fila  ·  "));
    // No note comes from a false first argument or from a count of zero.
    EXPECT_EQ(ComposerHints::queueNote(false, 3), QString()) << "the panel shows: no note";
    EXPECT_EQ(ComposerHints::queueNote(true, 0), QString());
    // With a true first argument, hintLine returns a fixed message and drops both the note and the
    // hint.
    EXPECT_EQ(ComposerHints::hintLine(true, QStringLiteral("2 na fila  ·  "), hint),
              QStringLiteral("Teclado no terminal até o shell remoto ficar pronto"));

    struct AgentCase {
        ComposerMode mode;
        bool inlineAgent;
        bool panelShown;
        bool expected;
    };
    // The agent line shows only in assistant mode with the inline agent on and the panel hidden;
    // each other row breaks exactly one of these.
    const AgentCase agentCases[] = {
        {ComposerMode::assistant, true, false, true},
        {ComposerMode::assistant, false, false, false},
        {ComposerMode::assistant, true, true, false},
        {ComposerMode::terminal, true, false, false},
    };
    for (const AgentCase &c : agentCases)
        EXPECT_EQ(ComposerHints::showsAgentLine(c.mode, c.inlineAgent, c.panelShown), c.expected);

    // Progress replaces the hint only while a turn loads without an agent command.
    EXPECT_TRUE(ComposerHints::showsAgentProgress(true, true, false, false));
    EXPECT_FALSE(ComposerHints::showsAgentProgress(true, true, false, true));
    EXPECT_FALSE(ComposerHints::showsAgentProgress(false, true, false, false));
    EXPECT_FALSE(ComposerHints::showsAgentProgress(true, false, false, false));
    EXPECT_FALSE(ComposerHints::showsAgentProgress(true, true, true, false));
}

TEST(ComposerHints, PlaceholderTextAndColour)
{
    struct Case {
        bool empty;
        bool secret;
        bool turn;
        bool agent;
        ComposerMode mode;
        std::optional<ComposerHints::Placeholder> expected;
    };
    using P = ComposerHints::Placeholder;
    // Only an empty draft gets a placeholder, except the secret case, which shows even over a
    // draft and wins over turn and agent; the bool is true only for the turn and agent texts.
    const Case cases[] = {
        {true, false, false, false, ComposerMode::terminal, P{QStringLiteral("Digite um comando…"), false}},
        {false, false, false, false, ComposerMode::terminal, std::nullopt},
        {false, true, false, false, ComposerMode::terminal,
         P{QStringLiteral("Resposta secreta: digite no terminal"), false}},
        {true, true, true, true, ComposerMode::assistant,
         P{QStringLiteral("Resposta secreta: digite no terminal"), false}},
        {true, false, true, false, ComposerMode::assistant,
         P{QStringLiteral("Escreva a próxima… ↵ na fila · Ctrl+↵ interrompe e envia"), true}},
        {true, false, false, true, ComposerMode::assistant,
         P{QStringLiteral("Peça uma tarefa… o agente roda no terminal"), true}},
        {true, false, false, false, ComposerMode::assistant, P{QStringLiteral("Pergunte ao assistente…"), false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComposerHints::placeholder(c.empty, c.secret, c.turn, c.agent, c.mode), c.expected)
            << c.empty << c.secret << c.turn << c.agent;

    EXPECT_EQ(ComposerHints::sendButtonTitle(ComposerMode::terminal), QStringLiteral("Executar"));
    EXPECT_EQ(ComposerHints::sendButtonTitle(ComposerMode::assistant), QStringLiteral("Enviar"));
    // With true, the help text explains queueing during a turn; with false it gives only the key
    // name.
    EXPECT_EQ(ComposerHints::sendButtonHelp(true),
              QStringLiteral("Deixa na fila até o turno terminar · Ctrl+↵ interrompe e envia"));
    EXPECT_EQ(ComposerHints::sendButtonHelp(false), QStringLiteral("Ctrl+Return"));
}
