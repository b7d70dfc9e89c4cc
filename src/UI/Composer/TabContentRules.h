#pragma once

#include "Models/CommandRecord.h"
#include "Models/ComposerMode.h"
#include "Models/Profile.h"
#include "Shell/ConnectionPhase.h"
#include "Terminal/TerminalInputMode.h"
#include "UI/Composer/ComposerHints.h"
#include "UI/Composer/ComposerTransition.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

class TerminalTab;
class Workspace;

// What the tab view derives from its tab, session and workspace. Pure reads,
// recomputed whenever one of the values they read changes.
namespace TabContentRules {

// The values of a tab and its session the bottom bar is chosen from.
struct LayerFacts {
    ComposerMode mode = ComposerMode::terminal;
    bool keyboardInTerminalForAgent = false;
    bool isRunning = false;
    TerminalInputMode inputMode;
    ConnectionPhase phase;

    static LayerFacts of(const TerminalTab &tab);
};

BottomBarLayer bottomLayer(const LayerFacts &facts);
BottomBarLayer bottomLayer(const TerminalTab &tab);
// An SSH connection is being made or a remote prompt awaited while the
// keyboard stays with the terminal: the input bar shows the connection.
bool showsConnectionState(const LayerFacts &facts);
bool showsConnectionState(const TerminalTab &tab);
// A terminal-mode tab whose shell ended shows the destination bar only.
bool typingLayerHasComposer(const TerminalTab &tab);

// The automatic height of the input bar: the measured text height `measured`,
// capped at three tenths of the tab's height but never below one line
// (`lineHeight`); uncapped before the tab's height is known (0 or less).
qreal automaticComposerHeight(qreal measured, qreal lineHeight, qreal tabHeight);

bool agentCommandRunning(const TerminalTab &tab);
bool turnActive(const TerminalTab &tab);
// The running agent command cannot take the assistant draft as an answer.
enum class AnswerBlocker : std::uint8_t { secretPrompt, multiline };
std::optional<AnswerBlocker> answerBlocker(const TerminalTab &tab);
bool secretAnswer(const TerminalTab &tab);
bool offersIntegration(const TerminalTab &tab, const std::optional<Profile> &profile);
// The tab's history of its own profile in the session's current context.
QList<CommandRecord> contextHistory(const TerminalTab &tab);

bool canSubmit(const TerminalTab &tab);
// The text over the tab's input bar, from the tab's state.
std::optional<ComposerHints::Placeholder> placeholder(const TerminalTab &tab, const Workspace &workspace);

} // namespace TabContentRules

} // namespace ovix
