/*
 * Builds the input area's Portuguese texts from plain flags: the hint line, the queue note, the
 * placeholder and the send button's title and tooltip. Parts are joined with a spaced middle-dot
 * separator. The bar's fixed keys come from ComposerKeyLabels' statics, and the configurable
 * shortcuts come from the labels passed in. The showsAgentLine and showsAgentProgress predicates
 * decide which rows the view shows.
 */
#include "UI/Composer/ComposerHints.h"

#include <QStringList>

namespace ovix::ComposerHints {

namespace {
const QString kHintSeparator = QStringLiteral("  ·  ");
} // namespace

QString hint(bool assistant, bool agent, bool turnActive, bool assistantCommand,
             std::optional<AnswerBlocker> answerBlocker, const ComposerKeyLabels &keys)
{
    // Terminal mode uses only the key labels and ignores every other flag.
    if (!assistant)
        return QStringLiteral("↵ executar") + kHintSeparator + ComposerKeyLabels::newLine
            + QStringLiteral(" nova linha") + kHintSeparator + QStringLiteral("↑↓ histórico") + kHintSeparator
            + QStringLiteral("esc limpa") + kHintSeparator + keys.interrupt + QStringLiteral(" interromper")
            + kHintSeparator + keys.toggleKeyboardOwner + QStringLiteral(" terminal") + kHintSeparator
            + keys.toggleDestination + QStringLiteral(" assistente");
    // A secret answer cannot be typed in the bar, so the hint shrinks to that message and the
    // interrupt key.
    if (assistantCommand && answerBlocker == AnswerBlocker::secretAnswer)
        return QStringLiteral("resposta secreta: digite no terminal") + kHintSeparator + keys.interrupt
            + QStringLiteral(" interromper");

    // For example, in assistant mode with no agent, no turn and no command: "↵ enviar · Shift+↵
    // nova linha · esc limpa · <toggleDestination> terminal".
    QStringList parts;
    if (turnActive) {
        parts << QStringLiteral("↵ na fila") << ComposerKeyLabels::submitNow + QStringLiteral(" interromper e enviar");
    } else {
        parts << (agent ? QStringLiteral("↵ pedir") : QStringLiteral("↵ enviar"))
              << ComposerKeyLabels::newLine + QStringLiteral(" nova linha") << QStringLiteral("esc limpa");
    }
    // Any blocker other than multipleLines, or none at all, gives "responder ao comando".
    if (assistantCommand)
        parts << ComposerKeyLabels::answerCommand
                + (answerBlocker == AnswerBlocker::multipleLines ? QStringLiteral(" responde com uma linha só")
                                                                 : QStringLiteral(" responder ao comando"));
    if (turnActive || agent)
        parts << keys.interrupt + QStringLiteral(" interromper");
    // During a turn the toggle is left out and the interrupt entry stands last.
    if (!turnActive)
        parts << (agent ? keys.toggleAgent + QStringLiteral(" desligar o agente")
                        : keys.toggleDestination + QStringLiteral(" terminal"));
    return parts.join(kHintSeparator);
}

QString queueNote(bool showsAgentLine, qsizetype queued)
{
    // A zero or negative count gives an empty note, so hintLine starts directly with the hint.
    if (!showsAgentLine || queued <= 0)
        return {};
    // For example, 2 queued gives "2 na fila  ·  ", which hintLine puts before the hint.
    return QString::number(queued) + QStringLiteral(" na fila") + kHintSeparator;
}

QString hintLine(bool showsConnectionState, const QString &queueNote, const QString &hint)
{
    // The remote-shell wait replaces both the queue note and the hint.
    return showsConnectionState ? remoteShellWait : queueNote + hint;
}

bool showsAgentLine(ComposerMode mode, bool agentWorksInline, bool showAssistant)
{
    return mode == ComposerMode::assistant && agentWorksInline && !showAssistant;
}

bool showsAgentProgress(bool showsAgentLine, bool isLoading, bool showsConnectionState, bool agentCommandRunning)
{
    return showsAgentLine && isLoading && !showsConnectionState && !agentCommandRunning;
}

std::optional<Placeholder> placeholder(bool draftIsEmpty, bool secretAnswer, bool turnActive, bool writesToAgent,
                                       ComposerMode mode)
{
    // A draft with text gets no placeholder unless a secret answer is awaited, which shows over
    // any draft.
    if (!draftIsEmpty && !secretAnswer)
        return std::nullopt;
    // A secret answer is never accented; the agent or an active turn is, and the mode alone never
    // is.
    const bool accent = (writesToAgent || turnActive) && !secretAnswer;
    if (secretAnswer)
        return Placeholder{QStringLiteral("Resposta secreta: digite no terminal"), accent};
    // The text is chosen in priority order: secret answer, then active turn, then agent, then
    // mode.
    if (turnActive)
        return Placeholder{QStringLiteral("Escreva a próxima… ↵ na fila · ") + ComposerKeyLabels::submitNow
                               + QStringLiteral(" interrompe e envia"),
                           accent};
    if (writesToAgent)
        return Placeholder{QStringLiteral("Peça uma tarefa… o agente roda no terminal"), accent};
    if (mode == ComposerMode::assistant)
        return Placeholder{QStringLiteral("Pergunte ao assistente…"), accent};
    return Placeholder{QStringLiteral("Digite um comando…"), accent};
}

QString sendButtonTitle(ComposerMode mode)
{
    return mode == ComposerMode::assistant ? QStringLiteral("Enviar") : QStringLiteral("Executar");
}

QString sendButtonHelp(bool turnActive)
{
    // When idle the tooltip is just the key's name, "Ctrl+Return".
    return turnActive ? QStringLiteral("Deixa na fila até o turno terminar · ") + ComposerKeyLabels::submitNow
            + QStringLiteral(" interrompe e envia")
                      : ComposerKeyLabels::submitNowName;
}

} // namespace ovix::ComposerHints
