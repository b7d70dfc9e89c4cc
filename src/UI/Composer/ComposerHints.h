#pragma once

#include "Models/ComposerMode.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "Workspace/Workspace.h"

#include <QString>

#include <optional>

namespace ovix {

// What the input area tells the user about the keys and the state: the hint
// line under the bar, the queue note before it, the placeholder in the
// empty bar and the send button's texts. Pure functions of their inputs.
namespace ComposerHints {

using AnswerBlocker = Workspace::AgentAnswerBlocker;

// The hint for one state of the bar. In terminal mode the same line
// whatever the other inputs; in assistant mode it follows the turn, the
// agent and the agent's running command.
QString hint(bool assistant, bool agent, bool turnActive, bool assistantCommand,
             std::optional<AnswerBlocker> answerBlocker, const ComposerKeyLabels &keys);

// "2 na fila  ·  " while the agent line shows and messages wait; else empty.
QString queueNote(bool showsAgentLine, qsizetype queued);

// The line under the bar: the remote-shell wait, or the queue note and hint.
QString hintLine(bool showsConnectionState, const QString &queueNote, const QString &hint);

// The agent line shows over the bar in assistant mode while the agent works
// inline and the panel is hidden.
bool showsAgentLine(ComposerMode mode, bool agentWorksInline, bool showAssistant);
// While the agent line shows a loading turn (and no agent command), the hint
// row shows the assistant's progress instead of the hint.
bool showsAgentProgress(bool showsAgentLine, bool isLoading, bool showsConnectionState, bool agentCommandRunning);

// The text over an empty bar (or over any bar while a secret answer is
// awaited), and whether it is drawn in the accent colour.
struct Placeholder {
    QString text;
    bool accent = false;
    friend bool operator==(const Placeholder &, const Placeholder &) = default;
};
std::optional<Placeholder> placeholder(bool draftIsEmpty, bool secretAnswer, bool turnActive, bool writesToAgent,
                                       ComposerMode mode);

QString sendButtonTitle(ComposerMode mode);
QString sendButtonHelp(bool turnActive);

// The one text every remote-shell wait shows under the bar.
inline const QString remoteShellWait = QStringLiteral("Teclado no terminal até o shell remoto ficar pronto");

} // namespace ComposerHints

} // namespace ovix
