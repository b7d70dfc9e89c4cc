// The session's answers to the requests of its terminal view.
#include "Terminal/TerminalSession.h"

#include "Blocks/BlockTextReader.h"
#include "Engine/Emulator.h"
#include "Platform/Desktop.h"
#include "Platform/UserDefaults.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalDelegatePolicies.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QPointer>

namespace ovix {

namespace {
constexpr auto kNoticeDuration = std::chrono::seconds(2);
// The engine drops a control string longer than its bound, clipboard writes included.
static_assert(TerminalPolicies::kClipboardByteLimit <= qsizetype(engine::Emulator::kMaxClipboardBytes));
}

OVIXTerminalView *TerminalSession::terminalView() const
{
    return m_view;
}

std::optional<BlockText::Excerpt> TerminalSession::blockText(std::uint64_t id, bool wholeBlock,
                                                             BlockText::Rows rows) const
{
    if (!m_view || m_isAlternateScreenActive)
        return std::nullopt;
    return BlockText::read(m_view->emulator(), m_blockTracker.blocks(), id,
                           wholeBlock ? BlockText::Extent::wholeBlock : BlockText::Extent::outputOnly, rows);
}

void TerminalSession::send(const QByteArray &bytes)
{
    if (bytes.contains('\r')) {
        // The answer to a question was sent: the secret prompt, if any, is over.
        m_armedQuestion = false;
        m_secretPromptDetector = {};
        m_secretCheckTask.cancel();
        if (m_awaitsSecretAnswer) {
            assign(m_awaitsSecretAnswer, false, &TerminalSession::awaitsSecretAnswerChanged);
            updateInputMode(true);
        }
    }
    if (m_autoIntegrationArmed && !m_autoIntegrationAttempted && bytes.contains('\r')) {
        if (m_shells.sendingOwnLine) {
            m_remotePromptDetector = {};
        } else if (m_remotePromptDetector.evaluate() == RemotePromptDetector::Verdict::question
                   || screenAsksQuestion()) {
            // The user answered the question; the connection goes on.
            m_remotePromptDetector = {};
            restartAutoIntegrationWindow();
        } else {
            // Return at a shell's prompt (or elsewhere): the user works by hand.
            abandonAutoIntegration();
        }
    }
    writeToProcess(bytes);
}

// The forwarded output reaches the session a batch after the screen shows
// it: an answer typed as soon as its question shows is judged by the line the
// user sees, so it is not taken for a Return at a shell's prompt.
bool TerminalSession::screenAsksQuestion() const
{
    if (!m_view)
        return false;
    const QString line = m_view->emulator().read([](const engine::ScreenReader &reader) {
        const engine::CursorState cursor = reader.cursor();
        const std::uint64_t row = reader.screenTopLine() + std::uint64_t(cursor.row);
        return reader.text({row, 0}, {row, cursor.column});
    });
    RemotePromptDetector shown;
    shown.append(line.toUtf8());
    return shown.evaluate() == RemotePromptDetector::Verdict::question;
}

void TerminalSession::sizeChanged(int /*columns*/, int /*rows*/)
{
    updateWindowSize();
    if (onTerminalFrame)
        onTerminalFrame();
}

void TerminalSession::scrolled(double /*position*/)
{
    if (onTerminalFrame)
        onTerminalFrame();
}

void TerminalSession::rowsChanged(int /*firstRow*/, int /*lastRow*/)
{
    if (onTerminalOutput)
        onTerminalOutput();
}

void TerminalSession::setTitle(const QString &title)
{
    assign(m_title, TerminalPolicies::title(title, m_profile.name), &TerminalSession::titleChanged);
}

void TerminalSession::clipboardCopy(const QByteArray &content)
{
    if (!TerminalPolicies::clipboardWriteAllowed(UserDefaults::standard()))
        return;
    if (const auto written = TerminalPolicies::writeClipboard(content, *QGuiApplication::clipboard()))
        showTransientNotice(TerminalPolicies::copiedNotice(*written));
}

void TerminalSession::openLink(const QString &link, const QMap<QString, QString> & /*parameters*/)
{
    const std::optional<LinkAction> action = TerminalPolicies::linkAction(link);
    if (!action) {
        showTransientNotice(TerminalPolicies::blockedLinkNotice());
        return;
    }
    if (action->kind == LinkAction::Kind::Reveal) {
        Desktop::reveal(action->url);
        showTransientNotice(TerminalPolicies::revealedNotice());
        return;
    }
    QDesktopServices::openUrl(action->url);
}

void TerminalSession::bell()
{
    if (QApplication::activeWindow())
        QApplication::beep();
    else if (QWidget *window = m_view ? m_view->window() : nullptr)
        QApplication::alert(window);
}

void TerminalSession::showTransientNotice(const QString &text)
{
    assign(m_transientNotice, std::optional<QString>(text), &TerminalSession::transientNoticeChanged);
    m_transientNoticeTask.start(kNoticeDuration, [this] {
        assign(m_transientNotice, std::optional<QString>(), &TerminalSession::transientNoticeChanged);
    });
}

} // namespace ovix
