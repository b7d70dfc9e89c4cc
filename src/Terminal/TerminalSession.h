#pragma once

#include "Blocks/Block.h"
#include "Blocks/BlockGeometry.h"
#include "Blocks/BlockPreferences.h"
#include "Blocks/BlockTracker.h"
#include "Engine/LocalProcess.h"
#include "Engine/Widget/TerminalDelegate.h"
#include "Engine/Widget/ViewLayout.h"
#include "Models/CommandRecord.h"
#include "Models/HistoryContext.h"
#include "Models/Profile.h"
#include "Shell/ConnectionPhase.h"
#include "Shell/RemoteContext.h"
#include "Shell/RemotePromptDetector.h"
#include "Shell/ShellEvent.h"
#include "Shell/TerminalSessionError.h"
#include "Support/DelayedTask.h"
#include "Support/Result.h"
#include "Terminal/AssistantContextSource.h"
#include "Terminal/PTYWindowSize.h"
#include "Terminal/TerminalInputMode.h"
#include "Terminal/TerminalPresentation.h"
#include "Terminal/TerminalSessionState.h"

#include <QByteArray>
#include <QClipboard>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ovix {

class OVIXTerminalView;
class PTYAdapter;
namespace engine {
class ScreenReader;
}

// The block overlay a container shows over the session's terminal; the
// session only keeps track of which one is current.
class BlockOverlayOwner
{
public:
    virtual ~BlockOverlayOwner() = default;
};

// The check every text from the input bar passes before it is typed.
namespace CommandInput {
inline constexpr qsizetype kMaximumBytes = 65536;
Expected<void, TerminalSessionError> validate(const QString &text);
} // namespace CommandInput

// One tab's shell: the terminal view, the child on its pseudo-terminal, the
// adapter between them and the blocks, with everything the tab shows about
// them. Main thread only. Every change signal fires only when its value
// changed, except presentationRevisionChanged and imagePasteChanged, which
// fire on every write.
class TerminalSession final : public QObject, public engine::TerminalDelegate, public BlocksApplicable
{
    Q_OBJECT

public:
    TerminalSession(const QUuid &id, const Profile &profile, QObject *parent = nullptr);
    ~TerminalSession() override;

    // --- identity ---
    const QUuid &id() const { return m_id; }
    const QUuid &profileID() const { return m_profile.id; }
    const Profile &profile() const { return m_profile; }
    OVIXTerminalView *terminalView() const;
    const BlockTracker &blockTracker() const { return m_blockTracker; }
    const TerminalSessionTimings &timings() const { return m_timings; }
    const QString &localNonce() const { return m_shells.localNonce; }

    // --- published state ---
    const QString &title() const { return m_title; }
    const QString &workingDirectory() const { return m_workingDirectory; }
    const QString &host() const { return m_host; }
    const HistoryContext &historyContext() const { return m_historyContext; }
    TerminalPresentation presentation() const { return m_presentation; }
    std::uint64_t presentationRevision() const { return m_presentationRevision; }
    bool isRunning() const { return m_isRunning; }
    std::optional<std::int32_t> exitCode() const { return m_exitCode; }
    const QString &integrationStatus() const { return m_integrationStatus; }
    const std::optional<QString> &transientNotice() const { return m_transientNotice; }
    const std::optional<QString> &sshControlPath() const { return m_sshControlPath; }
    double fontSize() const { return m_fontSize; }
    bool hasSelection() const { return m_hasSelection; }
    const ConnectionPhase &connectionPhase() const { return m_connectionPhase; }
    const RemoteContextTracker &remoteTracker() const { return m_remoteTracker; }
    // The remote host a local tab reached through a typed ssh command, and
    // what a tab opened from this one types to get there again; an SSH
    // profile's tab has neither.
    std::optional<RemoteContext> remoteContext() const { return m_remoteTracker.remoteContext(sessionTarget()); }
    std::optional<SSHReplay> sshReplay() const { return m_remoteTracker.sshReplay(sessionTarget()); }
    bool isAlternateScreenActive() const { return m_isAlternateScreenActive; }
    const TerminalInputMode &inputMode() const { return m_inputMode; }
    bool userFocusedTerminal() const { return m_userFocusedTerminal; }
    bool awaitsSecretAnswer() const { return m_awaitsSecretAnswer; }
    bool foregroundLaunchesShell() const { return m_foregroundLaunchesShell; }
    const std::optional<ImagePasteEvent> &imagePaste() const { return m_imagePaste; }
    bool offersRemoteIntegration() const { return m_offersRemoteIntegration; }

    // Block state, written by blocksChanged (and the block operations).
    bool blocksEnabled() const { return m_blocksEnabled; }
    std::optional<std::uint64_t> focusedBlockID() const { return m_focusedBlockID; }
    // A block past its prompt shows (its command runs or ran): what block
    // navigation can reach. The prompt before the first command is none.
    bool hasCommandBlock() const { return m_hasCommandBlock; }
    std::uint64_t blocksRevision() const { return m_blocksRevision; }
    const QSet<std::uint64_t> &collapsedBlockIDs() const { return m_collapsedBlockIDs; }
    const std::optional<BlockSearchSummary> &blockSearchSummary() const { return m_blockSearchSummary; }
    const QMap<std::uint64_t, QString> &agentNotes() const { return m_agentNotes; }

    // --- derived values ---
    bool isShellReady() const { return m_presentation == TerminalPresentation::prompt; }
    bool isLocalContext() const;
    std::optional<QString> sshTarget() const { return sessionSSHTarget(m_profile); }
    SessionTarget sessionTarget() const { return sshTarget() ? SessionTarget::sshProfile : SessionTarget::local; }
    bool isAwaitingAutoIntegration() const;
    bool isIntegrationInFlight() const { return m_pendingActivationNonce.has_value(); }
    bool isAutoIntegrationArmed() const { return m_autoIntegrationArmed; }
    // Whether integrating the shell by hand makes sense now: at a shell that
    // is not integrated, or while a command that opened a remote shell runs.
    bool canOfferShellIntegration() const;
    const QList<Block> &blocks() const { return m_blockTracker.blocks(); }
    // The text of block `id` read from the terminal's normal buffer: the whole
    // block, or its output only; none when the block is no longer there.
    // What goes to the assistant reads wrapped rows as the lines they are.
    std::optional<BlockText::Excerpt> blockText(std::uint64_t id, bool wholeBlock,
                                                BlockText::Rows rows = BlockText::Rows::asShown) const;
    QString selectedText() const;
    engine::TextInLines selectedTextInLines(qsizetype reach) const;
    bool canRestart() const;
    // Launched once; closed for good by terminate().
    bool hasStarted() const { return m_started; }
    bool isClosed() const { return m_closed; }
    std::optional<QString> profileRemoteDirectory() const;

    // --- owner hooks, called synchronously on the main thread ---
    std::function<void()> onSurfaceMounted;
    std::function<void(const CommandRecord &)> onCommandCompleted;
    std::function<void()> onHistoryContextChanged;
    std::function<void()> onSecretAnswerBegan;
    std::function<void()> onForegroundEnded;
    std::function<void()> onPrompt;
    std::function<void()> onBlocksChanged;
    std::function<void()> onTerminalFrame;
    std::function<void()> onTerminalOutput;
    std::function<void(const QString &)> blockRerun;
    std::function<bool()> blockRerunAvailable;

    // --- lifecycle (TerminalSession.cpp) ---
    void start();
    void restart();
    void terminate();
    void updateWindowSize();

    // --- shell reports (TerminalSessionEvents.cpp) ---
    void receive(const std::vector<ShellEvent> &events);
    void retryConnection();

    // --- integrating remote shells (TerminalSessionActivation.cpp) ---
    void enableShellIntegration();
    // The folder a duplicated remote tab enters with its first activation.
    void setPendingRemoteDirectory(const std::optional<QString> &directory)
    {
        m_shells.pendingRemoteDirectory = directory;
    }
    const std::optional<QString> &pendingRemoteDirectory() const { return m_shells.pendingRemoteDirectory; }

    // --- typing into the terminal (TerminalSessionSubmission.cpp) ---
    Expected<void, TerminalSessionError> submit(const QString &command);
    Expected<void, TerminalSessionError> sendLine(const QString &line);
    // True when the byte went to the program; false when the input bar keeps the key.
    bool sendComposerControl(char byte);
    // End of input (Ctrl-D) for the program or the shell, while the child runs.
    void sendEOF();

    // --- input mode and presentation (TerminalSessionInput.cpp) ---
    void updateInputMode(bool resetUserFocus);
    void setPresentation(TerminalPresentation presentation);
    void alternateScreenChanged(bool active);
    bool focusTerminalByUser();
    bool sendImagePaste();
    void findOutput();
    void adjustFontSize(double step);
    bool isEchoOff() const;
    void remoteOutputReceived(const QByteArray &bytes);

    // --- blocks (TerminalSessionBlocks.cpp) ---
    // Blocks shown or not, from the block preference.
    void applyBlocks(bool enabled) override;
    bool canNavigateBlocks() const;
    BlockNavigation::Target navigateBlocks(BlockDirection direction);
    void selectBlock(std::uint64_t id, bool outputOnly);
    bool canRerun(std::uint64_t id) const;
    // Copies go to `clipboard`, or to the application's clipboard.
    bool copyCommand(std::uint64_t id, QClipboard *clipboard = nullptr);
    BlockCopyOutcome copyOutput(std::uint64_t id, QClipboard *clipboard = nullptr);
    void toggleCollapse(std::uint64_t id);
    // The block's rows as the view counts them (absolute lines), prompt included.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> blockFindRange(std::uint64_t id) const;
    void searchInBlock(std::uint64_t id);
    void setAgentNote(const QString &note, std::uint64_t id);
    // Drops finished blocks of which `marks` holds neither prompt nor output.
    void pruneBlocks(const BlockMarkSet &marks);
    // The blocks with their marks and spans, read under the engine's lock.
    BlockSnapshot blockSnapshot() const;

    // Waits for the first block newer than `after` to finish. `done` gets
    // that block, or none when the time ran out, the wait was cancelled, the
    // session ended or the prompt it was typed at went away unused. Answered
    // at once (before returning, and then without an id) when that is known;
    // an answer found at a change of the blocks comes from the event loop,
    // after that change, also when the session is gone by then.
    using BlockWaitDone = std::function<void(std::optional<Block>)>;
    std::optional<QUuid> waitForBlock(std::optional<std::uint64_t> after, Duration timeout, BlockWaitDone done);
    void cancelBlockWait(const QUuid &wait);
    int pendingBlockWaits() const { return int(m_blockWaiters.size()); }

    // The overlay that currently draws this session's blocks. Installing
    // sets the three overlay callbacks; detaching clears them only when
    // `overlay` is still the current one.
    BlockOverlayOwner *overlayOwner() const { return m_overlayOwner; }
    void attachOverlay(BlockOverlayOwner *overlay, std::function<void()> onFrame, std::function<void()> onOutput,
                       std::function<void()> onBlocks);
    void detachOverlay(BlockOverlayOwner *overlay);

    // --- what the assistant may read (TerminalSessionBlocks.cpp) ---
    AssistantContextSource assistantContextSource();
    // The rows the user sees, blanks trimmed; none on the alternate screen.
    std::optional<QString> visibleText() const;
    // While followed, hasSelection() tracks the terminal's selection.
    void followSelection(bool follow);

    // --- engine::TerminalDelegate ---
    void send(const QByteArray &bytes) override;
    void sizeChanged(int columns, int rows) override;
    void scrolled(double position) override;
    void rowsChanged(int firstRow, int lastRow) override;
    void setTitle(const QString &title) override;
    void clipboardCopy(const QByteArray &content) override;
    void openLink(const QString &link, const QMap<QString, QString> &parameters) override;
    void bell() override;

    // A short text over the terminal for 2 seconds; a newer one restarts the time.
    void showTransientNotice(const QString &text);

signals:
    void titleChanged();
    void workingDirectoryChanged();
    void hostChanged();
    void historyContextChanged();
    void presentationChanged();
    void presentationRevisionChanged();
    void isRunningChanged();
    void exitCodeChanged();
    void integrationStatusChanged();
    void transientNoticeChanged();
    void sshControlPathChanged();
    void fontSizeChanged();
    void hasSelectionChanged();
    void connectionPhaseChanged();
    void remoteTrackerChanged();
    void alternateScreenActiveChanged();
    void inputModeChanged();
    void userFocusedTerminalChanged();
    void awaitsSecretAnswerChanged();
    void foregroundLaunchesShellChanged();
    void imagePasteChanged();
    void offersRemoteIntegrationChanged();
    void blocksEnabledChanged();
    void focusedBlockIDChanged();
    void hasCommandBlockChanged();
    void blocksRevisionChanged();
    void collapsedBlockIDsChanged();
    void blockSearchSummaryChanged();
    void agentNotesChanged();

private:
    // Stores `value` and notifies only when it differs.
    template <class T>
    void assign(T &field, const T &value, void (TerminalSession::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    // Lifecycle.
    void installViewCallbacks();
    void launch(const QString &directory);
    void didTerminate(std::uint64_t generation, std::optional<std::int32_t> code);
    void didFail(const QString &message);
    void tearDown(const QString &status, std::optional<std::int32_t> exitCode, const ConnectionEvent &connection);
    void retireProcessCredentials();
    void cleanupBootstrap();
    void updateOutputForwarding();
    QString restartDirectory() const;
    void releaseProcess();
    void writeToProcess(const QByteArray &bytes);
    PTYWindowSize measuredWindowSize() const;
    void blocksChanged();
    void resolveBlockWaiters(bool sessionEnded);
    std::optional<Block> finishedBlock(std::optional<std::uint64_t> after) const;
    enum class BlockWaitDelivery : std::uint8_t { now, queued };
    void resumeBlockWaiter(const QUuid &wait, std::optional<Block> result, BlockWaitDelivery delivery);
    // The lines the collapsed blocks fold away in the view; asked by the view
    // under the engine's lock.
    std::vector<engine::LineFold> foldedLines(const engine::ScreenReader &reader) const;
    void selectionDidChange();
    void setIntegrationStatus(const QString &status)
    {
        assign(m_integrationStatus, status, &TerminalSession::integrationStatusChanged);
    }
    void setRunning(bool running) { assign(m_isRunning, running, &TerminalSession::isRunningChanged); }

    // Shell reports.
    void handlePrompt(const ShellEvent &event, const ShellEvent::Prompt &prompt);
    void handleBegan(const ShellEvent &event, const ShellEvent::Began &began);
    void handleCompleted(const ShellEvent &event, const ShellEvent::Completed &completed);
    void trackBlock(const ShellEvent &event, const QString &host);
    void connectionEvent(const ConnectionEvent &event);
    void retireContext(const QString &nonce);
    QString reportHost(const QString &reported) const;

    // Remote-shell activation.
    enum class ConfirmTask { cancel, keep };
    void activateShellIntegration(bool automatic);
    void authorizeRemoteContext(const QString &nonce);
    void armAutoIntegration();
    void disarmAutoIntegration(ConfirmTask confirm = ConfirmTask::cancel);
    void restartAutoIntegrationWindow();
    void abandonAutoIntegration();
    void tryAutoIntegrate();
    void retireAutoActivationNonces();
    void autoIntegrationOutput(const QByteArray &bytes);
    void scheduleActivationLine(Duration delay);
    void sendActivationLine(const QString &nonce);
    void confirmActivation(const QString &nonce, bool automatic);
    void preludeEchoed();
    void preludeReady();

    // Submission.
    void sendSubmittedLine(const QString &text, bool raw, bool ownLine);
    void flushPendingReturn();

    // Input mode.
    void refreshSecretAnswer();
    void scheduleSecretCheck();
    void scheduleLongRunningCommand();
    void endLongRunningCommand();
    void clearSecretState();
    bool screenAsksQuestion() const;
    void applyFont();

    const QUuid m_id;
    const Profile m_profile;
    const TerminalSessionTimings m_timings{TerminalSessionTimings::forNewSessions()};
    QPointer<OVIXTerminalView> m_view;
    BlockTracker m_blockTracker{kSessionBlockCapacity};

    // Published.
    QString m_title;
    QString m_workingDirectory;
    QString m_host;
    HistoryContext m_historyContext = HistoryContext::local();
    TerminalPresentation m_presentation = TerminalPresentation::starting;
    std::uint64_t m_presentationRevision = 0;
    bool m_isRunning = false;
    std::optional<std::int32_t> m_exitCode;
    QString m_integrationStatus = initialIntegrationStatus();
    std::optional<QString> m_transientNotice;
    std::optional<QString> m_sshControlPath;
    double m_fontSize = 0;
    bool m_hasSelection = false;
    ConnectionPhase m_connectionPhase = ConnectionPhase::idle();
    RemoteContextTracker m_remoteTracker;
    bool m_isAlternateScreenActive = false;
    TerminalInputMode m_inputMode;
    bool m_userFocusedTerminal = false;
    bool m_awaitsSecretAnswer = false;
    bool m_foregroundLaunchesShell = false;
    std::optional<ImagePasteEvent> m_imagePaste;
    bool m_offersRemoteIntegration = false;
    std::optional<QString> m_pendingActivationNonce;
    std::optional<QString> m_activationLine; // typed once the prelude has been taken
    bool m_activationAutomatic = false;      // whether the pending activation is an automatic one
    bool m_autoIntegrationArmed = false;
    bool m_autoIntegrationAttempted = false;

    bool m_blocksEnabled = true;
    std::optional<std::uint64_t> m_focusedBlockID;
    bool m_hasCommandBlock = false;
    std::uint64_t m_blocksRevision = 0;
    QSet<std::uint64_t> m_collapsedBlockIDs;
    std::optional<BlockSearchSummary> m_blockSearchSummary;
    QMap<std::uint64_t, QString> m_agentNotes;
    BlockOverlayOwner *m_overlayOwner = nullptr;
    // The folds last worked out, and what they were worked out from.
    struct FoldCache {
        std::uint64_t bufferRevision = 0;
        std::uint64_t trackerRevision = 0;
        QSet<std::uint64_t> collapsed;
        std::vector<engine::LineFold> folds;
    };
    mutable std::optional<FoldCache> m_foldCache;

    struct BlockWaiter {
        std::optional<std::uint64_t> after;
        std::optional<std::uint64_t> prompting;
        BlockWaitDone done;
        Clock::TimerId timer = 0;
    };
    std::map<QUuid, BlockWaiter> m_blockWaiters;

    // Shell integration bookkeeping.
    ShellContextBookkeeping m_shells;

    // Process and lifecycle. The process is shared only so the reply writer
    // and the paste provider can hold it weakly.
    std::shared_ptr<engine::LocalProcess> m_process;
    std::unique_ptr<PTYAdapter> m_adapter;
    std::optional<QString> m_bootstrapDirectory;
    bool m_started = false;
    bool m_acceptingEvents = true;
    bool m_closed = false;
    PTYWindowSizeTracker m_windowSizeTracker;
    // Which launch the adapter's callbacks belong to: an old child's end,
    // still queued when a restart has launched a new one, is not the new one's.
    std::uint64_t m_launchGeneration = 0;

    // Detection state.
    RemotePromptDetector m_remotePromptDetector;
    RemotePromptDetector m_secretPromptDetector;
    bool m_armedQuestion = false;
    bool m_longRunningCommand = false;
    bool m_wasProgramMode = false;

    // Timers, all on the current Clock.
    DelayedTask m_confirmationTask{this};
    DelayedTask m_secretCheckTask{this};
    DelayedTask m_pendingReturn{this};
    DelayedTask m_longRunningTask{this};
    DelayedTask m_transientNoticeTask{this};
    DelayedTask m_autoIntegrationTask{this};
    DelayedTask m_autoIntegrationWindowTask{this};
    DelayedTask m_autoIntegrationConfirmTask{this};
    DelayedTask m_activationPreludeTask{this};
};

} // namespace ovix
