/*
 * Runs one terminal tab. It owns the terminal view, starts the shell from a launch plan through a
 * PTY adapter and a local process, and tears all of it down when the process ends, fails or is
 * closed. The callbacks set up in launch reach the session only through QPointer guards and carry
 * a launch generation, so events from a replaced process are dropped. m_acceptingEvents is cleared
 * by tearDown and set again by restart. restart works only in the exited state: it retires the old
 * process state, writes a separator below the old output and launches again in the same view. The
 * view is created in the constructor and deleted last in the destructor, after the process and
 * adapter are released.
 */
#include "Terminal/TerminalSession.h"

#include "Platform/TextSize.h"
#include "Shell/RemoteLauncher.h"
#include "Shell/SSHMasterExit.h"
#include "Shell/ShellLaunchPlan.h"
#include "Support/Clock.h"
#include "Support/DataFolderWrites.h"
#include "Support/Log.h"
#include "Support/OVIXPaths.h"
#include "Support/RawText.h"
#include "Support/StartupTrace.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/PTYAdapter.h"
#include "Terminal/PTYResponseWriter.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include <utility>

namespace ovix {

namespace {

constexpr int kScrollbackLines = 10000;
constexpr auto kKillEscalationDelay = std::chrono::milliseconds(500);

// Leaves the alternate screen and soft-resets. The cursor is saved first:
// leaving 1049 restores the normal screen's saved cursor, which is the top
// left corner when none was saved, and the separator would overwrite the
// old output there.
constexpr char kLeaveProgramModes[] = "\x1b" "7\x1b[?1049l\x1b[!p";
// A dimmed line of its own below the old output, and the new shell below it.
constexpr char kRestartSeparator[] = "\r\n\x1b[2m"
                                     "\xe2\x94\x80\xe2\x94\x80 sess\xc3\xa3o reiniciada \xe2\x94\x80\xe2\x94\x80"
                                     "\x1b[0m\r\n";

// The screen row below which the separator goes: the cursor's, or the last
// row holding text when a program left the cursor above its output.
int lastUsedRow(const engine::ScreenReader &screen)
{
    // Scans from the bottom row up to the row just below the cursor. For example, with 24 rows,
    // the cursor on row 5 and text last on row 12, the answer is 12.
    const int cursorRow = screen.cursor().row;
    for (int row = screen.rows() - 1; row > cursorRow; --row) {
        // Rows are relative to the screen, so screenTopLine is added to turn them into the
        // absolute line numbers that trimmedLength takes.
        if (screen.trimmedLength(screen.screenTopLine() + std::uint64_t(row)) > 0)
            return row;
    }
    return cursorRow;
}

QFont terminalFont(double size)
{
    QFont font = TextSize::monospaced(size);
    return font;
}

bool testModeRequested()
{
    // Only the exact value "1" turns test mode on.
    return qgetenv("OVIX_TEST_MODE") == "1";
}

} // namespace

TerminalSession::TerminalSession(const QUuid &id, const Profile &profile, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_profile(profile)
    , m_title(profile.name)
    , m_workingDirectory(initialWorkingDirectory(profile))
    , m_host(initialHost(profile))
    , m_historyContext(initialHistoryContext(profile))
    , m_fontSize(initialFontSize(profile))
{
    // Created without a Qt parent; the session deletes it itself in the destructor.
    auto *view = new OVIXTerminalView(terminalFont(m_fontSize));
    view->setGeometry(0, 0, kInitialTerminalViewWidth, kInitialTerminalViewHeight);
    m_view = view;
    view->setDelegate(this);
    view->setReportsChangedRows(true);

    // Registered with the shared preference stores so that theme, cursor and renderer changes
    // reach this view.
    ThemeStore::shared().registerApplier(view);
    CursorPreferences::shared().registerApplier(view);
    RenderingPreferences::shared().registerApplier(view);

    m_blockTracker.onChange = [self = QPointer<TerminalSession>(this)] {
        if (self)
            self->blocksChanged();
    };
    // A collapsed block's output leaves the view's layout: what follows moves
    // up at once.
    view->setFoldProvider([self = QPointer<TerminalSession>(this)](const engine::ScreenReader &reader) {
        // Once the session is gone the provider answers no folds, so the view shows every line.
        return self ? self->foldedLines(reader) : std::vector<engine::LineFold>{};
    });
    // The session is the connection's context, so the connection ends with it. m_view is still
    // checked because it is a guarded pointer.
    connect(this, &TerminalSession::collapsedBlockIDsChanged, this, [this] {
        if (m_view)
            m_view->foldsChanged();
    });

    view->setScrollbackLines(kScrollbackLines);
    view->setCaretFollowsFocus(true);
    view->setAccessibleName(QStringLiteral("Terminal ") + profile.name);
    installViewCallbacks();
    // No process runs yet, so this yields the composer mode.
    updateInputMode(false);
    BlockPreferences::shared().registerApplier(this);
}

TerminalSession::~TerminalSession()
{
    // Cleared first, so callbacks that fire while the process is released find the session no
    // longer accepting events.
    m_acceptingEvents = false;
    releaseProcess();
    if (m_bootstrapDirectory)
        cleanupBootstrap();
    // Deleted last: the feed lambda given to the adapter in launch holds a plain pointer to the
    // view, so the view must outlive the adapter released above.
    delete m_view.data();
}

void TerminalSession::installViewCallbacks()
{
    // The view is owned by the session, but a window may have taken it as a
    // child; the callbacks still find the session only through a guard.
    const QPointer<TerminalSession> self(this);
    m_view->onWindowChanged = [self] {
        if (self)
            self->updateWindowSize();
    };
    m_view->onMounted = [self] {
        if (self && self->onSurfaceMounted)
            self->onSurfaceMounted();
    };
    m_view->onAlternateScreenChanged = [self](bool active) {
        if (self)
            self->alternateScreenChanged(active);
    };
    m_view->onSemanticPrompt = [self](const engine::SemanticPromptEvent &event) {
        if (self && self->m_acceptingEvents)
            self->m_blockTracker.apply(BlockEvent::fromSemanticPrompt(event));
    };
    m_view->onImagePaste = [self] {
        if (self)
            self->sendImagePaste();
    };
    m_view->onUserText = [self] {
        // Keys typed while a command runs in the foreground are marked as typed ahead.
        if (self && self->m_presentation == TerminalPresentation::foreground)
            self->m_shells.typedAhead = true;
    };
}

bool TerminalSession::isLocalContext() const
{
    return ovix::isLocalContext(m_shells.lastContextNonce, m_shells.localNonce, m_profile);
}

bool TerminalSession::isAwaitingAutoIntegration() const
{
    return ovix::isAwaitingAutoIntegration(m_autoIntegrationArmed, m_autoIntegrationAttempted, m_presentation);
}

QString TerminalSession::selectedText() const
{
    return m_view ? m_view->selectedText() : QString();
}

engine::TextInLines TerminalSession::selectedTextInLines(qsizetype reach) const
{
    return m_view ? m_view->selectedTextInLines(reach) : engine::TextInLines();
}

bool TerminalSession::canRestart() const
{
    return m_started && !m_closed && !m_isRunning && m_presentation == TerminalPresentation::exited;
}

std::optional<QString> TerminalSession::profileRemoteDirectory() const
{
    // Answers the working directory only for an SSH profile that has not exited, whose latest
    // context nonce is the first on the context stack, and whose directory is an absolute path.
    if (!sshTarget() || m_presentation == TerminalPresentation::exited || !m_shells.lastContextNonce
        || m_shells.contextStack.isEmpty() || *m_shells.lastContextNonce != m_shells.contextStack.first()
        || !m_workingDirectory.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return m_workingDirectory;
}

void TerminalSession::start()
{
    // A second call, or a call after tearDown, does nothing; restart calls launch directly
    // instead.
    if (m_started || !m_acceptingEvents)
        return;
    m_started = true;
    launch(m_profile.directory);
}

PTYWindowSize TerminalSession::measuredWindowSize() const
{
    const QSize cell = m_view->cellSize();
    // An invalid cell size, meaning nothing has been measured yet, is passed on as none.
    return PTYWindowSize::clamped(m_view->columns(), m_view->rows(),
                                  cell.isValid() ? std::optional<QSize>(cell) : std::nullopt,
                                  m_view->devicePixelRatioF());
}

void TerminalSession::launch(const QString &directory)
{
    const TestMode testMode = testModeRequested() ? TestMode::On : TestMode::Off;
    const QString support = OVIXPaths::support();
    const Environment inherited = ShellIntegration::processEnvironment();
    auto plan = ShellIntegration::launch(m_profile, m_shells.localNonce, testMode, support, inherited,
                                         ShellIntegration::appVersion(), RemoteLauncher::launchServices());
    std::optional<QString> folderFailure;
    // Only a file-system failure of a local profile falls back to an unintegrated shell. When
    // absorb does not take the failure, folderFailure keeps the text for the tab's own notice
    // further down.
    if (!plan && plan.error().kind == LaunchError::Kind::FileSystem && !sshTarget()) {
        // A data folder that cannot take the session folder (read-only,
        // full, a file in its place) costs the integration, not the shell.
        // Its one notice for the whole run stands for every tab's.
        if (!DataFolderWrites::shared().absorb({plan.error().error, plan.error().description})) {
            folderFailure = plan.error().description;
            qCWarning(lcLaunch).noquote() << "shell without integration:" << *folderFailure;
        }
        plan = ShellIntegration::unintegratedLaunch(m_profile, m_shells.localNonce, testMode, support, inherited);
    }
    // The fallback plan can fail as well, and any other launch error ends here directly.
    if (!plan) {
        didFail(plan.error().description);
        return;
    }
    m_bootstrapDirectory = plan->bootstrapDirectory;
    assign(m_sshControlPath, plan->sshControlPath, &TerminalSession::sshControlPathChanged);

    // Each launch gets a new generation, and the terminated and failed callbacks compare it with
    // m_launchGeneration. A late exit of the previous shell after a restart is therefore ignored.
    const std::uint64_t generation = ++m_launchGeneration;
    const QPointer<TerminalSession> self(this);
    const QPointer<OVIXTerminalView> view = m_view;
    PTYAdapter::Callbacks callbacks;
    callbacks.events = [self](const std::vector<ShellEvent> &events) {
        if (self)
            self->receive(events);
    };
    callbacks.output = [self](const QByteArray &bytes) {
        if (self)
            self->remoteOutputReceived(bytes);
    };
    callbacks.terminated = [self, generation](std::optional<std::int32_t> code) {
        if (self)
            self->didTerminate(generation, code);
    };
    callbacks.preludeEchoed = [self] {
        if (self)
            self->preludeEchoed();
    };
    callbacks.preludeReady = [self] {
        if (self)
            self->preludeReady();
    };
    callbacks.failed = [self, generation](const QString &message) {
        if (self && self->m_launchGeneration == generation)
            self->didFail(message);
    };
    // The view outlives every adapter of the session (it goes last).
    OVIXTerminalView *feedTarget = m_view;
    m_adapter = std::make_unique<PTYAdapter>(
        [feedTarget](const char *data, std::size_t length) { feedTarget->feed(data, length); }, this,
        std::move(callbacks));
    updateOutputForwarding();

    if (const std::optional<QString> target = sshTarget()) {
        armAutoIntegration();
        connectionEvent(ConnectionEvent::launched(ConnectionAttempt{*target, Clock::current().now(), std::nullopt}));
    }

    // Built after the adapter because it receives the adapter's pointer; releaseProcess resets the
    // two in the reverse order.
    m_process = std::make_shared<engine::LocalProcess>(m_adapter.get(), this, true);
    m_process->setKillEscalationDelay(kKillEscalationDelay);
    // The response writer and the paste provider hold only a weak pointer, so once releaseProcess
    // resets m_process they stop reaching it.
    const std::weak_ptr<engine::LocalProcess> weakProcess = m_process;
    m_view->setResponseWriter([writer = std::make_shared<PTYResponseWriter>(weakProcess)](const QByteArray &reply) {
        return writer->write(reply);
    });
    m_view->setPasteProvider([weakProcess]() -> std::optional<QByteArray> {
        if (const auto process = weakProcess.lock())
            return process->controlBytesForPaste();
        return std::nullopt;
    });

    // The size is set before start, so the child begins with the view's size. The tracker records
    // it so that updateWindowSize skips an identical resize.
    const PTYWindowSize size = measuredWindowSize();
    m_adapter->setWindowSize(size);
    m_windowSizeTracker.current = size;

    engine::StartRequest request{plan->executable, plan->arguments, plan->environment, directory, std::nullopt};
    if (const std::optional<engine::StartFailure> failure = m_process->start(request)) {
        didFail(failure->description);
        return;
    }
    // Shared by every session in the program, so only the first shell that starts successfully
    // marks the trace.
    static bool firstShell = true;
    if (std::exchange(firstShell, false))
        StartupTrace::mark("first shell started");

    setRunning(true);
    updateInputMode(false);
    scheduleSecretCheck();

    // An unavailable integration switches straight to raw. An SSH profile waits for manual or
    // automatic integration. A local shell waits for the confirmation check below.
    if (plan->integrationUnavailableReason) {
        setIntegrationStatus(*plan->integrationUnavailableReason);
        setPresentation(TerminalPresentation::raw);
    } else if (sshTarget()) {
        setIntegrationStatus(QStringLiteral("Sem integração · Ferramentas › Integrar shell…"));
    } else {
        setIntegrationStatus(QStringLiteral("Integrando o shell…"));
    }
    if (plan->notice) {
        qCCritical(lcLaunch).noquote() << *plan->notice;
        setIntegrationStatus(m_integrationStatus + QStringLiteral(" · ") + *plan->notice);
    }
    if (plan->initialInput)
        writeToProcess(plan->initialInput->toUtf8());
    if (folderFailure)
        showTransientNotice(QStringLiteral("O shell abriu sem integração: %1").arg(*folderFailure));

    // After the confirmation delay, a running local shell that has reported no active nonce is
    // declared unintegrated and switched to raw. tearDown cancels this task.
    m_confirmationTask.start(m_timings.integrationConfirmationDelay, [this] {
        if (m_isRunning && !m_shells.activeNonce && !sshTarget() && m_presentation != TerminalPresentation::raw) {
            setIntegrationStatus(QStringLiteral("Shell não integrado · use o teclado no terminal"));
            setPresentation(TerminalPresentation::raw);
        }
    });
}

void TerminalSession::updateWindowSize()
{
    // Does nothing until a process exists and the view sits in a window with a non-empty area.
    if (!m_process || !m_view || !m_view->hasWindow() || m_view->rect().isEmpty())
        return;
    const PTYWindowSize size = measuredWindowSize();
    if (m_windowSizeTracker.current == size)
        return;
    if (m_adapter)
        m_adapter->setWindowSize(size);
    // The tracker is updated only when the resize succeeds, so a failed resize is tried again on
    // the next call.
    if (m_process->resize(size.toEngine()))
        m_windowSizeTracker.current = size;
}

void TerminalSession::didTerminate(std::uint64_t generation, std::optional<std::int32_t> code)
{
    // Drops exits that arrive after teardown or come from an earlier launch generation.
    if (!m_acceptingEvents || generation != m_launchGeneration)
        return;
    // A missing code means the process was ended by a signal.
    const QString status = code ? QStringLiteral("Processo encerrado · código %1").arg(*code)
                                : QStringLiteral("Processo encerrado por sinal");
    tearDown(status, code,
             ConnectionEvent::ended(code, RemotePromptDetector::plainText(m_remotePromptDetector.tail()),
                                    Clock::current().now()));
}

void TerminalSession::didFail(const QString &message)
{
    tearDown(startFailureText(message), std::nullopt, ConnectionEvent::reset());
    // Runs after tearDown; the view still exists and shows the message below the output.
    if (m_view)
        m_view->feed((QStringLiteral("\r\nOVIX: ") + message + QStringLiteral("\r\n")).toUtf8());
}

void TerminalSession::terminate()
{
    // Set even when the session is already torn down, so canRestart stays false from now on.
    m_closed = true;
    if (!m_acceptingEvents)
        return;
    // Asked first, so the hang-up is on its way before the process object is
    // released (which would otherwise only escalate on its own).
    if (m_process)
        m_process->terminate();
    tearDown(QStringLiteral("Sessão encerrada"), std::nullopt, ConnectionEvent::reset());
}

void TerminalSession::tearDown(const QString &status, std::optional<std::int32_t> exitCode,
                               const ConnectionEvent &connection)
{
    // Cleared first, so any callback reached during the steps below ignores its events.
    m_acceptingEvents = false;
    m_confirmationTask.cancel();
    connectionEvent(connection);
    // Runs after the connection event is sent and before the presentation changes, so the remote
    // state is dropped once the connection is reported ended.
    retireProcessCredentials();
    assign(m_exitCode, exitCode, &TerminalSession::exitCodeChanged);
    setRunning(false);
    setPresentation(TerminalPresentation::exited);
    updateInputMode(true);
    setIntegrationStatus(status);
    m_shells.pending.clear();
    m_shells.submitted.reset();
    m_blockTracker.sessionEnded(exitCode);
    resolveBlockWaiters(true);
    releaseProcess();
    // Runs after releaseProcess; removing the folder uses the SSH control path and target, and the
    // control path is then cleared.
    cleanupBootstrap();
}

void TerminalSession::releaseProcess()
{
    if (m_view) {
        // Cleared before the process goes, so the view stops writing replies and paste bytes to
        // it.
        m_view->setResponseWriter({});
        m_view->setPasteProvider({});
    }
    // The process goes first: its reading thread feeds through the adapter.
    // Then whatever a prelude-echo hold still keeps reaches the view as the
    // child wrote it.
    m_process.reset();
    if (m_adapter)
        m_adapter->releaseHeldOutput();
    m_adapter.reset();
}

void TerminalSession::retireProcessCredentials()
{
    m_shells.remoteNonces.clear();
    m_shells.autoActivationNonces.clear();
    m_pendingActivationNonce.reset();
    m_shells.contextStack.clear();
    m_activationPreludeTask.cancel();
    m_activationLine.reset();
    m_pendingReturn.cancel();
    m_secretCheckTask.cancel();
    disarmAutoIntegration();
    m_autoIntegrationAttempted = false;
    assign(m_offersRemoteIntegration, false, &TerminalSession::offersRemoteIntegrationChanged);
    m_shells.activeNonce.reset();
    assign(m_remoteTracker, RemoteContextTracker{}, &TerminalSession::remoteTrackerChanged);
    m_shells.pendingRemoteDirectory.reset();
    m_remotePromptDetector = {};
    m_secretPromptDetector = {};
}

void TerminalSession::cleanupBootstrap()
{
    // Runs only while a bootstrap folder is recorded, so a second call does nothing.
    if (!m_bootstrapDirectory)
        return;
    SSHMasterExit::removeFolder(*m_bootstrapDirectory, m_sshControlPath, sshTarget());
    m_bootstrapDirectory.reset();
    assign(m_sshControlPath, std::optional<QString>(), &TerminalSession::sshControlPathChanged);
}

void TerminalSession::updateOutputForwarding()
{
    if (!m_adapter)
        return;
    // Output is forwarded while auto-integration is armed, or in any presentation other than
    // prompt and exited. For example, at an integrated prompt with nothing armed, no output is
    // forwarded.
    m_adapter->setForwardsOutput(m_autoIntegrationArmed
                                 || (m_presentation != TerminalPresentation::prompt
                                     && m_presentation != TerminalPresentation::exited));
}

QString TerminalSession::restartDirectory() const
{
    // The shell's last folder is reused only for a local profile in a local context, and only if
    // it is an absolute path to an existing folder; otherwise the profile's directory is used.
    if (!sshTarget() && isLocalContext() && m_workingDirectory.startsWith(QLatin1Char('/'))
        && rawtext::isFolder(m_workingDirectory))
        return m_workingDirectory;
    return m_profile.directory;
}

void TerminalSession::restart()
{
    if (!canRestart())
        return;
    // Taken before any state is cleared, because restartDirectory reads the context nonce and the
    // working directory that are reset below.
    const QString directory = restartDirectory();
    retireProcessCredentials();
    m_shells.pending.clear();
    m_shells.submitted.reset();
    m_blockTracker.apply(BlockEvent::reset());

    m_shells.localNonce = newLocalNonce();
    // Events are accepted again before launch, so the new process's callbacks are not dropped.
    m_acceptingEvents = true;
    assign(m_exitCode, std::optional<std::int32_t>(), &TerminalSession::exitCodeChanged);

    m_shells.lastContextNonce.reset();
    m_shells.lastPromptIDs.clear();
    m_shells.integratedShell.reset();
    m_longRunningTask.cancel();
    m_longRunningCommand = false;
    m_shells.typedAhead = false;
    assign(m_userFocusedTerminal, false, &TerminalSession::userFocusedTerminalChanged);
    m_shells.sendingOwnLine = false;
    assign(m_awaitsSecretAnswer, false, &TerminalSession::awaitsSecretAnswerChanged);
    assign(m_connectionPhase, ConnectionPhase::idle(), &TerminalSession::connectionPhaseChanged);
    assign(m_foregroundLaunchesShell, false, &TerminalSession::foregroundLaunchesShellChanged);
    m_remotePromptDetector = {};
    m_secretPromptDetector = {};
    m_windowSizeTracker.current.reset();

    assign(m_host, initialHost(m_profile), &TerminalSession::hostChanged);
    assign(m_historyContext, initialHistoryContext(m_profile), &TerminalSession::historyContextChanged);
    // For an SSH profile the working directory stays blank until the remote side reports one.
    assign(m_workingDirectory, sshTarget() ? QString() : directory, &TerminalSession::workingDirectoryChanged);

    setPresentation(TerminalPresentation::starting);
    setIntegrationStatus(QStringLiteral("Reiniciando a sessão…"));
    m_view->feed(kLeaveProgramModes, sizeof(kLeaveProgramModes) - 1);
    // Read after the mode reset above, so the row describes the normal screen.
    const int row = m_view->emulator().read([](const engine::ScreenReader &screen) { return lastUsedRow(screen); });
    // CUP is 1-based, so row + 1 puts the cursor at the start of that same row. For example, a
    // last used row of 12 sends "\x1b[13;1H", and the separator's leading CR LF then moves below
    // it.
    m_view->feed(QByteArray("\x1b[") + QByteArray::number(row + 1) + ";1H");
    m_view->feed(kRestartSeparator, sizeof(kRestartSeparator) - 1);
    // The view has just left the alternate screen, so the session's own state is brought in line
    // before the mode is computed.
    alternateScreenChanged(false);
    updateInputMode(true);
    launch(directory);
}

void TerminalSession::writeToProcess(const QByteArray &bytes)
{
    // Bytes are dropped while no process exists.
    if (m_process)
        m_process->write(bytes);
}

} // namespace ovix
