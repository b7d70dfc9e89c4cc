// The command road: Return in a tab's input bar, commands typed at the
// prompt and kept while they run, and the callbacks through which a tab's
// session and assistant report back.

#include "Workspace/Workspace.h"

#include "Assistant/AssistantPreferences.h"
#include "Explorer/ExplorerNavigation.h"
#include "Explorer/RemoteExplorerModel.h"
#include "Models/Timestamp.h"
#include "Support/MainThread.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QPointer>

namespace ovix {

namespace {

// Drops the running record a finished command answers: the newest of its
// context with the same text, else the newest whose text the finished one
// starts with (the rest was typed at continuation prompts, and the shell
// reports the whole command).
void dropAnswered(QList<CommandRecord> &running, const CommandRecord &finished)
{
    // Walks from the end so the newest matching record goes first, and removes at most one record;
    // a record from another context never matches, even with the same text.
    const auto dropNewest = [&](const auto &matches) {
        for (qsizetype index = running.size() - 1; index >= 0; --index) {
            if (running[index].context == finished.context && matches(running[index].command)) {
                running.removeAt(index);
                return true;
            }
        }
        return false;
    };
    // The exact match is tried first. With "ls" and "ls -la" both running, a finished "ls -la"
    // drops "ls -la" and not "ls", though it also starts with "ls". Only when no text is equal
    // does a prefix match count.
    if (!dropNewest([&](const QString &command) { return command == finished.command; }))
        dropNewest([&](const QString &command) { return finished.command.startsWith(command); });
}

} // namespace

void Workspace::submit()
{
    // Return in the input bar acts on the selected tab in that tab's own mode; with no tab
    // selected nothing happens.
    if (TerminalTab *selected = selectedTab())
        submit(*selected, selected->mode());
}

void Workspace::submit(TerminalTab &tab, ComposerMode mode)
{
    // The assistant path leaves the terminal bar, history walk and suggestion untouched.
    if (mode == ComposerMode::assistant) {
        submitToAssistant(tab, false);
        return;
    }
    ComposerSession &composer = tab.terminalComposer();
    const QString text = composer.text();
    // Text and revision are read before anything is sent, and the same revision is handed to
    // clear() later, tying the clear to the state that was sent.
    const std::uint64_t revision = composer.revision();
    TerminalSession &session = tab.session();
    // A blank line is sent only to a running program that is not at the shell prompt and is not
    // asking for a secret answer, such as Return to accept a program's default. At the shell
    // prompt an empty bar does nothing.
    const bool blankLineAllowed = session.isRunning() && session.presentation() != TerminalPresentation::prompt
        && !session.awaitsSecretAnswer();
    if (composer.isBlank() && !blankLineAllowed)
        return;
    // The suggestion goes and its lookup is cancelled before sending, so a pending answer cannot
    // show up over the bar that is about to be cleared.
    tab.clearSuggestion();
    cancelTask(m_suggestionTasks, tab.id());

    // At the shell prompt, or with no program running, the text goes through submitAtPrompt and is
    // kept as a running command; otherwise it is a line for the foreground program and leaves no
    // record.
    if (!session.isRunning() || session.presentation() == TerminalPresentation::prompt) {
        const auto submitted = submitAtPrompt(text, tab);
        // On failure a notice is posted and the bar keeps its text, so nothing typed is lost.
        if (!submitted) {
            post(errorDescription(submitted.error()), Notice::Severity::warning, Notice::Source::session, tab.id());
            return;
        }
        composer.clear(revision);
    } else if (!sendLine(composer, tab)) {
        return;
    }
    // Reached only after a successful send: the history walk restarts from the newest entry and
    // the kept draft no longer applies.
    tab.historyIndex.reset();
    tab.persistedTerminalDraft.clear();
    // Written off the main thread: the next keys and the shell's answer are
    // not kept waiting for the disk.
    saveSessionStateInBackground();
}

Expected<void, TerminalSessionError> Workspace::submitAtPrompt(const QString &text, TerminalTab &tab)
{
    // Every command typed at the prompt passes here, including those from changeDirectory and the
    // SSH replay, so each one becomes a running record.
    TerminalSession &session = tab.session();
    if (session.isLocalContext())
        tab.lastLocalDirectory = session.workingDirectory();
    // The record is built before submitting, so it holds the directory, host and history context
    // as they were when the command was typed, not after it ran.
    const CommandRecord record{QUuid::createUuid(), tab.profileID(),     text,
                               session.workingDirectory(), session.host(), session.historyContext(),
                               Timestamp::now()};
    const auto submitted = submitToTerminal(session, text);
    // A failed submit leaves runningCommands unchanged; the error goes back to the caller, which
    // posts it.
    if (!submitted)
        return submitted;
    tab.runningCommands.append(record);
    // The list is capped at kMaxRunningCommands; once over, the oldest record is dropped, and a
    // later completion for it finds nothing to remove.
    if (tab.runningCommands.size() > TerminalTab::kMaxRunningCommands)
        tab.runningCommands.removeFirst();
    return {};
}

bool Workspace::sendLine(ComposerSession &composer, TerminalTab &tab)
{
    const std::uint64_t revision = composer.revision();
    const auto sent = sendLineToTerminal(tab.session(), composer.text());
    // Returns false on failure so submit skips the history and draft reset and the bar keeps its
    // text.
    if (!sent) {
        post(errorDescription(sent.error()), Notice::Severity::warning, Notice::Source::session, tab.id());
        return false;
    }
    composer.clear(revision);
    return true;
}

void Workspace::rerun(const QString &command, TerminalTab *tab)
{
    // Reruns only into the selected tab, in terminal mode, with an empty bar, so nothing the user
    // typed is overwritten.
    if (!tab || tab != selectedTab() || tab->mode() == ComposerMode::assistant || !tab->terminalComposer().isEmpty())
        return;
    tab->terminalComposer().replace(command);
    submit(*tab, tab->mode());
    // If submit refused or failed, the bar still holds the command; it is emptied so the rerun
    // text does not linger as a draft.
    if (tab->terminalComposer().text() == command)
        tab->terminalComposer().replace(QString());
}

void Workspace::changeDirectory(const QString &path, TerminalTab &tab)
{
    if (!holds(&tab))
        return;
    // Only at a prompt: a cd typed while a program runs would go to that program as input.
    if (tab.session().presentation() != TerminalPresentation::prompt) {
        post(QStringLiteral("O terminal está ocupado. Espere o comando atual terminar para mudar de pasta."),
             Notice::Severity::warning, Notice::Source::session, tab.id());
        return;
    }
    QString quoted = path;
    // Each single quote becomes '\'' so the path stays one shell word inside single quotes.
    // Example: /tmp/it's becomes cd '/tmp/it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    const auto typed = submitAtPrompt(QStringLiteral("cd '") + quoted + QLatin1Char('\''), tab);
    if (!typed)
        post(errorDescription(typed.error()), Notice::Severity::warning, Notice::Source::session, tab.id());
}

void Workspace::launchTool(const QString &name)
{
    // Only these two names are typed; any other name does nothing.
    if (name != QLatin1String("claude") && name != QLatin1String("codex"))
        return;
    TerminalTab *selected = selectedTab();
    if (!selected)
        return;
    TerminalSession &session = selected->session();
    if (session.isLocalContext())
        selected->lastLocalDirectory = session.workingDirectory();
    // Typed through the session directly, not submitAtPrompt, so no running record is kept for the
    // tool.
    const auto typed = session.submit(name);
    if (!typed) {
        post(errorDescription(typed.error()), Notice::Severity::warning, Notice::Source::session, selected->id());
        return;
    }
    // On success the bar switches to terminal mode so the user's next keys go to the launched
    // tool.
    if (selected->mode() == ComposerMode::assistant)
        selected->setMode(ComposerMode::terminal);
}

void Workspace::restartSession(TerminalTab *tab)
{
    // A null tab means the selected tab; with neither, nothing restarts.
    if (!tab)
        tab = selectedTab();
    if (!tab)
        return;
    TerminalSession &session = tab->session();
    // Restarts only a session that started, is not closed, has no program running and shows the
    // exited presentation.
    if (!session.hasStarted() || session.isClosed() || session.isRunning()
        || session.presentation() != TerminalPresentation::exited)
        return;
    if (session.isLocalContext())
        tab->lastLocalDirectory = session.workingDirectory();
    if (tab->mode() == ComposerMode::assistant)
        tab->setMode(ComposerMode::terminal);
    session.restart();
}

void Workspace::recordInterruptedCommands(TerminalTab &tab)
{
    // The list is emptied first in every case, so records are dropped even when no store exists or
    // the profile keeps no history.
    const QList<CommandRecord> records = std::exchange(tab.runningCommands, {});
    if (records.isEmpty() || !m_historyStore)
        return;
    const auto profile = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                      [&](const Profile &candidate) { return candidate.id == tab.profileID(); });
    if (profile == m_profiles.cend() || !profile->saveHistory)
        return;
    // Written synchronously, not through the callback path used for completed commands; a failure
    // posts a warning on the tab.
    const auto written = recordSynchronously(records);
    if (!written)
        postHistoryFailure(written.error(), Notice::Severity::warning, tab.id());
}

void Workspace::followLocalFolder(TerminalTab &tab)
{
    const QString directory = tab.session().workingDirectory();
    // lastLocalDirectory always follows the session, even when the explorer does not move.
    tab.lastLocalDirectory = directory;
    if (directory == tab.explorerFollowedDirectory)
        return;
    // A different spelling of the same folder updates the followed path without sending the
    // explorer there again.
    const bool same = ExplorerNavigation::sameFolder(directory, tab.explorerFollowedDirectory);
    tab.explorerFollowedDirectory = directory;
    if (!same)
        tab.showInExplorer(directory);
}

void Workspace::wire(TerminalTab &tab, bool isRemote)
{
    // Every callback holds the workspace and tab weakly; if either is gone by the time the session
    // or assistant calls back, the callback does nothing or falls back to a fixed value.
    QPointer<Workspace> weak(this);
    QPointer<TerminalTab> weakTab(&tab);
    AssistantController &assistant = tab.assistant();
    TerminalSession &session = tab.session();

    // The agent's run_command: typed at the prompt, answered from its block.
    assistant.agentRunner = [weak, weakTab](const AgentCommandRequest &request, const CancellationToken &cancel,
                                            AssistantController::AgentDone done) {
        runAgentRequest(weak, weakTab, request, cancel, std::move(done));
    };
    assistant.ovixAIEffort = [weak] {
        return weak ? weak->assistantPreferences->ovixAIEffort() : QStringLiteral("high");
    };
    assistant.responseStyle = [weak] {
        return weak ? weak->assistantPreferences->assistantStyle() : QStringLiteral("standard");
    };

    // A program's clipboard write, a refused link: said in the window.
    disconnect(tab.transientNoticeConnection);
    tab.transientNoticeConnection = connect(&session, &TerminalSession::transientNoticeChanged, this, [this, weakTab] {
        if (!weakTab)
            return;
        if (const auto &notice = weakTab->session().transientNotice())
            post(*notice, Notice::Severity::warning, Notice::Source::session, weakTab->id());
    });

    // rerun repeats its own checks, so a block's rerun still does nothing when the tab is no
    // longer selected.
    session.blockRerun = [weak, weakTab](const QString &command) {
        if (weak)
            weak->rerun(command, weakTab.data());
    };
    session.blockRerunAvailable = [weak, weakTab] {
        // Reports rerun as available only under the same conditions rerun accepts: selected tab,
        // terminal mode, empty bar.
        return weak && weakTab && weakTab.data() == weak->selectedTab() && weakTab->mode() == ComposerMode::terminal
            && weakTab->terminalComposer().isEmpty();
    };
    // On a new history context, everything tied to the old one goes: loaded history, walk
    // position, suggestion and its pending lookup. The history then reloads for the new context;
    // only the selected tab asks for a fresh suggestion.
    session.onHistoryContextChanged = [weak, weakTab] {
        if (!weak || !weakTab)
            return;
        TerminalTab &changed = *weakTab;
        changed.setHistory({});
        changed.historyIndex.reset();
        changed.clearSuggestion();
        weak->cancelTask(weak->m_suggestionTasks, changed.id());
        weak->reloadHistory(changed);
        if (changed.session().isLocalContext())
            weak->followLocalFolder(changed);
        // The remote explorer is shut down once the session has no remote context.
        if (!changed.session().remoteContext())
            changed.remoteExplorer().shutdown();
        if (&changed == weak->selectedTab())
            weak->refreshSuggestions();
    };
    session.onSecretAnswerBegan = [weakTab] {
        // When the session starts asking for a secret answer, the bar is emptied.
        if (weakTab)
            weakTab->terminalComposer().replace(QString());
    };
    session.onForegroundEnded = [weakTab] {
        // When the foreground program ends, any command recorded for the agent on this tab is
        // cleared.
        if (weakTab && weakTab->agentCommand())
            weakTab->setAgentCommand(std::nullopt);
    };
    session.onPrompt = [weak, weakTab] {
        // Acts only on a pending SSH replay at a local prompt; every other prompt report passes
        // through.
        if (!weak || !weakTab || !weakTab->pendingSSHReplay)
            return;
        const TerminalSession &at = weakTab->session();
        if (at.presentation() != TerminalPresentation::prompt || !at.isLocalContext())
            return;
        // Typed after the prompt report has been handled in full.
        postTo(weak.data(), [weak, weakTab] {
            // Everything is checked again: between the report and this posted call the tab may
            // have closed, the prompt gone or the replay been consumed.
            if (!weak || !weakTab || !weak->holds(weakTab.data()) || !weakTab->pendingSSHReplay)
                return;
            TerminalSession &ready = weakTab->session();
            if (ready.presentation() != TerminalPresentation::prompt || !ready.isLocalContext())
                return;
            // std::exchange consumes the replay, so a later prompt cannot type it a second time.
            const SSHReplay replay = *std::exchange(weakTab->pendingSSHReplay, std::nullopt);
            ready.setPendingRemoteDirectory(replay.remoteDirectory);
            const auto typed = weak->submitAtPrompt(replay.command, *weakTab);
            if (!typed) {
                // Typing failed, so the remote directory set for it is withdrawn before the
                // notice.
                ready.setPendingRemoteDirectory(std::nullopt);
                weak->post(errorDescription(typed.error()), Notice::Severity::warning, Notice::Source::session,
                           weakTab->id());
            }
        });
    };
    session.onCommandCompleted = [weak, weakTab, isRemote](const CommandRecord &record) {
        if (!weak)
            return;
        if (weakTab) {
            // The completed command's running record is dropped while the tab exists; only local
            // tabs in a local context move the explorer.
            dropAnswered(weakTab->runningCommands, record);
            if (!isRemote && weakTab->session().isLocalContext())
                weak->followLocalFolder(*weakTab);
        }
        weak->scheduleSave();
        // The store pointer is copied, so it stays alive until its answer arrives.
        const std::shared_ptr<HistoryStore> store = weak->m_historyStore;
        // The profile is looked up by the record's profileID, not the tab's current one, so a
        // record keeps the setting of the profile it was typed under.
        const auto profile = std::find_if(weak->m_profiles.cbegin(), weak->m_profiles.cend(),
                                          [&](const Profile &candidate) { return candidate.id == record.profileID; });
        if (!store || profile == weak->m_profiles.cend() || !profile->saveHistory)
            return;
        // The tab is reloaded only if it still belongs to this workspace and still shows the
        // record's profile and context; otherwise the new row would appear under the wrong
        // commands.
        store->record(record, [weak, weakTab, record](Expected<void, HistoryError> recorded) {
            if (!weak)
                return;
            if (!recorded) {
                weak->postHistoryFailure(recorded.error());
                return;
            }
            // No noteWritten() here: a database opened before the folder
            // turned read-only may still write through its open files, which
            // says nothing about the window state the quit question promises.
            if (weakTab && weak->holds(weakTab.data()) && weakTab->profileID() == record.profileID
                && weakTab->session().historyContext() == record.context)
                weak->reloadHistory(*weakTab);
            weak->scheduleSave();
        });
    };
}

} // namespace ovix
