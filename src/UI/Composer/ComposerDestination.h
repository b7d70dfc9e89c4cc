#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace ovix {

class TerminalTab;
class Workspace;

// Where the input bar's text goes, as the destination picker shows it. It is
// never stored: it is read from the tab and written through the workspace.
enum class ComposerDestination : std::uint8_t { terminal, assistant, agent };

inline constexpr std::array kComposerDestinations{ComposerDestination::terminal, ComposerDestination::assistant,
                                                  ComposerDestination::agent};

// "Terminal", "Assistente", "Agente".
QString title(ComposerDestination destination);

namespace DestinationBinding {

// The bar writes to the agent: assistant mode, the tab's agent on, and a
// provider that can run it.
bool writesToAgent(const Workspace &workspace, const TerminalTab &tab);
ComposerDestination read(const Workspace &workspace, const TerminalTab &tab);
// Moves the tab to `destination`. `turnAgentOn` switches the tab's agent on
// and presents the outcome, answering whether agent mode is now on. Returns
// false when the tab kept another destination, so the picker shows again
// what the tab really has.
bool write(ComposerDestination destination, Workspace &workspace, TerminalTab &tab,
           const std::function<bool()> &turnAgentOn);

} // namespace DestinationBinding

} // namespace ovix
