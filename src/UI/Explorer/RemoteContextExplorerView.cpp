/*
 * Builds the read-only SFTP explorer that follows a terminal tab's remote context, on top of the
 * widgets shared through RemoteExplorerPanel. The constructor points the listing, link-resolution
 * and file-read functions at the model, and each checks at call time that the model still exists.
 * It also wires the buttons, model status changes and terminal presentation changes to render.
 * render picks one page in a fixed order: nested ssh, host unavailable, then the listing. Showing
 * the view starts following, and a non-spontaneous hide discards its state, so each appearance
 * starts fresh.
 */
#include "UI/Explorer/RemoteContextExplorerView.h"

#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Explorer/ExplorerWidgets.h"
#include "UI/Explorer/RemoteEntryList.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/RemoteFileExplorerView.h"
#include "UI/Explorer/RemotePreviewSheet.h"
#include "UI/ThemeScope.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

namespace {

// The tab's model went before its view: nothing can be reached.
template <class T>
QCoro::Task<RemoteExplorerModel::Outcome<T>> withoutModel()
{
    // An already-finished task carrying the notConnected failure, so callers await it like a real
    // request and take their normal failure path.
    co_return RemoteExplorerModel::Outcome<T>(Unexpected(RemoteExplorerError{RemoteFailure::notConnected()}));
}

QString cdTip(bool atPrompt)
{
    // When the shell is not at its prompt, the tooltip explains why the cd button is disabled.
    return atPrompt ? QStringLiteral("Ir para esta pasta no terminal (cd)")
                    : QStringLiteral("Disponível quando o terminal estiver no prompt");
}

} // namespace

// m_nested and m_modelUnavailable are parented to m_content from the base class, which the
// language constructs before these members, so that pointer is already valid here.
RemoteContextExplorerView::RemoteContextExplorerView(RemoteExplorerModel *model, RemoteContext context,
                                                     TerminalSession *session, PathAction changeDirectory,
                                                     PathAction insertPath, QWidget *parent)
    : RemoteExplorerPanel(RemoteExplorerFonts::pixels(12, QFont::DemiBold), RemoteExplorerFonts::pixels(12),
                          QStringLiteral("O cd só roda pelo botão de terminal. SFTP · somente leitura"), parent)
    , m_model(model)
    , m_context(std::move(context))
    , m_session(session)
    , m_changeDirectory(std::move(changeDirectory))
    , m_cdButton(remoteExplorerButton(cdTip(true), QStringLiteral("Ir para esta pasta no terminal"), this))
    , m_nested(new RemoteUnavailableView(QString(), QStringLiteral("arrow.triangle.branch"), QString(), m_content))
    , m_modelUnavailable(new RemoteUnavailableView(QStringLiteral("Explorador indisponível"),
                                                   QStringLiteral("network.slash"), QStringLiteral("Tentar novamente"),
                                                   m_content))
{
    m_insertPath = std::move(insertPath);
    // Each request function tests m_model when it is called, not once here, so a model that goes
    // away later yields the notConnected outcome.
    listFolder = [this](QString path, RemoteContext context, CancellationToken cancel) {
        if (!m_model)
            return withoutModel<RemoteListing>();
        return m_model->list(std::move(path), std::move(context), std::move(cancel));
    };
    resolveLink = [this](QString path, RemoteContext context, CancellationToken cancel) {
        if (!m_model)
            return withoutModel<RemoteResolution>();
        return m_model->resolvesToDirectory(std::move(path), std::move(context), std::move(cancel));
    };
    readFile = [this](QString path, RemoteContext context, CancellationToken cancel) {
        if (!m_model)
            return withoutModel<QString>();
        return m_model->preview(std::move(path), std::move(context), std::move(cancel));
    };

    m_parent->setAutoRaise(true);
    m_cdButton->setAutoRaise(true);
    m_folderBar->addWidget(m_cdButton, 0, Qt::AlignVCenter);
    m_delegate->setFont(RemoteExplorerFonts::pixels(14));
    m_content->addWidget(m_modelUnavailable);
    m_content->addWidget(m_nested);

    auto *toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(10, 10, 10, 10);
    // m_hidden and m_footer belong to the panel; here they are only placed below the content in
    // m_column.
    toggleRow->addWidget(m_hidden, 0, Qt::AlignHCenter);
    m_column->addLayout(toggleRow);
    m_footer->setFont(RemoteExplorerFonts::pixels(12));
    m_footer->setWordWrap(true);
    m_footer->setAlignment(Qt::AlignHCenter);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(10, 0, 10, 10);
    footerRow->addWidget(m_footer);
    m_column->addLayout(footerRow);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    m_sheet->setFonts(RemoteExplorerFonts::pixels(12), fixed);

    connect(m_refresh, &QToolButton::clicked, this, &RemoteContextExplorerView::reload);
    connect(m_failure->actionButton(), &QPushButton::clicked, this, &RemoteContextExplorerView::reload);
    connect(m_modelUnavailable->actionButton(), &QPushButton::clicked, this, &RemoteContextExplorerView::reload);
    // Goes to the parent of the folder last listed; render disables this button at "/" and before
    // anything has been listed.
    connect(m_parent, &QToolButton::clicked, this,
            [this] { load(RemoteFileExplorerView::parentFolder(m_directory)); });
    connect(m_cdButton, &QToolButton::clicked, this, [this] {
        // Uses the listed folder, not the context's cwd; render disables the button when the two
        // are equal.
        if (m_changeDirectory)
            m_changeDirectory(m_directory);
    });
    // A status change can switch this host's page to or from unavailable, and a presentation
    // change affects the cd button, so both re-render.
    if (m_model)
        connect(m_model, &RemoteExplorerModel::statusChanged, this, &RemoteContextExplorerView::render);
    if (m_session)
        connect(m_session, &TerminalSession::presentationChanged, this, &RemoteContextExplorerView::render);

    // Theme first, then render, so the first frame already has its icons and its chosen page.
    restyle();
    render();
}

RemoteContextExplorerView::~RemoteContextExplorerView()
{
    // Cancels every kind of work the view starts: following, the listing or link request, and the
    // preview read.
    stopFollowing();
    cancelRequest();
    cancelPreviewRead();
}

void RemoteContextExplorerView::setContext(const RemoteContext &context)
{
    // Following restarts only when the part Follow::of compares has changed and following is
    // running; without m_follow (hidden or never shown) the context is just stored.
    const bool restart = Follow::of(context) != Follow::of(m_context);
    m_context = context;
    if (restart && m_follow)
        startFollowing();
    render();
}

QString RemoteContextExplorerView::shownFolder() const
{
    // Before any listing the folder bar shows the context's cwd, e.g. "/home/u" until the first
    // listing fills m_directory.
    return m_directory.isEmpty() ? m_context.cwd : m_directory;
}

bool RemoteContextExplorerView::unavailableHere() const
{
    // Without a model this reports the host as available; requests then fail through withoutModel
    // instead.
    if (!m_model)
        return false;
    const RemoteExplorerModel::Status &status = m_model->status();
    // The alias must match, so an outage reported for another host leaves this view on its
    // listing.
    return status.kind == RemoteExplorerModel::Status::Kind::unavailable && status.alias == m_context.alias;
}

bool RemoteContextExplorerView::atPrompt() const
{
    return m_session && m_session->presentation() == TerminalPresentation::prompt;
}

void RemoteContextExplorerView::showEvent(QShowEvent *event)
{
    RemoteExplorerPanel::showEvent(event);
    // A restored window is the same view coming back, not a new one.
    if (!event->spontaneous() && !m_follow)
        startFollowing();
}

void RemoteContextExplorerView::hideEvent(QHideEvent *event)
{
    RemoteExplorerPanel::hideEvent(event);
    // Minimizing keeps everything; only an explicit hide resets the view through forgetState.
    if (!event->spontaneous())
        forgetState();
}

void RemoteContextExplorerView::restyle()
{
    RemoteExplorerPanel::restyle();
    const ThemeTokens tokens = this->tokens();
    const QColor secondary = toQColor(tokens.textSecondary);
    m_cdButton->setIcon(ExplorerWidgets::buttonIcon(QStringLiteral("terminal"), toQColor(tokens.textPrimary), secondary, 16));
    m_nested->setColors(secondary, secondary);
    m_modelUnavailable->setColors(secondary, secondary);
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, secondary);
    m_title->setPalette(title);
}

void RemoteContextExplorerView::render()
{
    const bool nested = m_context.isNested;
    const bool prompt = atPrompt();
    m_title->setText(QStringLiteral("ARQUIVOS · ") + m_context.alias);
    m_path->setText(shownFolder());
    m_refresh->setEnabled(!nested);
    // With m_directory "/var/log" the button is enabled; "/", an empty directory or a nested
    // context disables it.
    m_parent->setEnabled(!m_directory.isEmpty() && m_directory != QStringLiteral("/") && !nested);
    // Needs a listed folder that differs from the shell's cwd, a non-nested context and the shell
    // at its prompt. With m_directory "/var/log", cwd "/home/u" and the prompt showing, it is
    // enabled; with m_directory "/home/u" it is not.
    m_cdButton->setEnabled(!m_directory.isEmpty() && m_directory != m_context.cwd && !nested && prompt);
    m_cdButton->setToolTip(cdTip(prompt));

    // Nested is checked first, so a nested context shows its page even while the host is
    // unavailable.
    if (nested) {
        m_nested->setTitle(QStringLiteral("ssh dentro de ") + m_context.alias);
        m_nested->setDescription(QStringLiteral("O explorador acompanha só o primeiro host. Volte ao shell de ")
                                 + m_context.alias + QStringLiteral(" para ver os arquivos dele."));
        m_content->setCurrentWidget(m_nested);
    } else if (unavailableHere()) {
        m_modelUnavailable->setDescription(m_model->status().message);
        m_content->setCurrentWidget(m_modelUnavailable);
    } else {
        showListing();
    }
    renderCommon();
}

} // namespace ovix
