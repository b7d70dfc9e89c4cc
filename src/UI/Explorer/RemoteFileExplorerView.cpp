#include "UI/Explorer/RemoteFileExplorerView.h"

#include "Support/MainThread.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Explorer/RemoteEntryList.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/RemotePreviewSheet.h"
#include "UI/ThemeScope.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <thread>

namespace ovix {

namespace {

// One operation over a fresh connection, closed whatever the outcome.
template <class T>
using Operation = std::function<Expected<T, RemoteFailure>(SFTPConnection &)>;

template <class T>
Expected<T, RemoteFailure> overSFTP(const QString &controlPath, const QString &target, const StopFlag &stop,
                                    const Operation<T> &operation)
{
    SFTPOptions options;
    options.stop = stop;
    auto connection = SFTPConnection::connect(controlPath, target, options);
    if (!connection)
        return Unexpected(connection.error());
    auto result = operation(**connection);
    (*connection)->close();
    return result;
}

// Runs `operation` on a thread of its own and hands its result to `apply`
// on the main thread, unless the view is gone by then.
template <class T>
void detach(RemoteFileExplorerView *view, const QString &controlPath, const QString &target, const StopFlag &stop,
            Operation<T> operation,
            std::function<void(RemoteFileExplorerView &, Expected<T, RemoteFailure>)> apply)
{
    const QPointer<RemoteFileExplorerView> guarded(view);
    std::thread([guarded, controlPath, target, stop, operation = std::move(operation), apply = std::move(apply)] {
        Expected<T, RemoteFailure> result = overSFTP<T>(controlPath, target, stop, operation);
        postToMainThread([guarded, apply, result = std::move(result)]() mutable {
            if (guarded)
                apply(*guarded, std::move(result));
        });
    }).detach();
}

QToolButton *symbolButton(const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QString RemoteFileExplorerView::missingSessionText()
{
    return QStringLiteral("Abra um perfil SSH para usar o explorador remoto.");
}

RemoteFileExplorerView::RemoteFileExplorerView(TerminalSession *session, InsertPath insertPath, QWidget *parent)
    : ThemedView(parent)
    , m_symbol(new AssistantSymbolView(QStringLiteral("network"), 16, this))
    , m_title(new QLabel(this))
    , m_refresh(symbolButton(QStringLiteral("Atualizar arquivos remotos"), this))
    , m_parent(symbolButton(QStringLiteral("Pasta acima"), this))
    , m_path(new QLabel(this))
    , m_content(new QStackedWidget(this))
    , m_progress(new RemoteProgressView(QStringLiteral("Lendo via SFTP…"), m_content))
    , m_unavailable(new RemoteUnavailableView(QStringLiteral("Arquivos indisponíveis"), QStringLiteral("network.slash"),
                                              QStringLiteral("Tentar novamente"), m_content))
    , m_list(new QListView(m_content))
    , m_model(new RemoteEntryListModel(this))
    , m_delegate(new RemoteEntryDelegate(this))
    , m_hidden(new QCheckBox(QStringLiteral("Mostrar arquivos ocultos"), this))
    , m_footer(new QLabel(QStringLiteral("SFTP · somente leitura"), this))
    , m_sheet(new RemotePreviewSheet(this))
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(m_symbol);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(RemoteExplorerFonts::headline());
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_refresh->setAutoRaise(true);
    header->addWidget(m_refresh);
    layout->addLayout(header);

    auto *folderBar = new QHBoxLayout;
    folderBar->setContentsMargins(10, 0, 10, 10);
    folderBar->addWidget(m_parent, 0, Qt::AlignVCenter);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(RemoteExplorerFonts::caption());
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFocusPolicy(Qt::NoFocus);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_path->setMaximumHeight(2 * QFontMetrics(m_path->font()).lineSpacing() + 2);
    folderBar->addWidget(m_path, 1);
    layout->addLayout(folderBar);
    layout->addWidget(remoteExplorerDivider(this));

    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_content->addWidget(m_list);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_unavailable);
    layout->addWidget(m_content, 1);
    layout->addWidget(remoteExplorerDivider(this));

    m_hidden->setFont(RemoteExplorerFonts::caption());
    m_hidden->setFocusPolicy(Qt::NoFocus);
    layout->addSpacing(10);
    layout->addWidget(m_hidden, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    m_footer->setFont(RemoteExplorerFonts::caption2());
    layout->addWidget(m_footer, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    connect(m_refresh, &QToolButton::clicked, this, [this] { load(m_directory); });
    connect(m_unavailable->actionButton(), &QPushButton::clicked, this, [this] { load(m_directory); });
    connect(m_parent, &QToolButton::clicked, this, [this] { load(parentFolder(m_directory)); });
    connect(m_hidden, &QCheckBox::toggled, this, &RemoteFileExplorerView::setShowHidden);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->visible().size())
            open(m_model->entry(index.row()));
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &RemoteFileExplorerView::showRowMenu);
    connect(m_sheet, &QDialog::finished, this, &RemoteFileExplorerView::closePreview);
    connect(m_sheet, &RemotePreviewSheet::insertRequested, this, &RemoteFileExplorerView::insertFromSheet);

    setSession(session, std::move(insertPath));
    restyle();
    render();
}

RemoteFileExplorerView::~RemoteFileExplorerView()
{
    cancelRequest();
    if (m_previewTask)
        m_previewTask->stop.stop();
}

void RemoteFileExplorerView::setSession(TerminalSession *session, InsertPath insertPath)
{
    m_insertPath = std::move(insertPath);
    if (session != m_session) {
        for (const auto &connection : m_sessionConnections)
            disconnect(connection);
        m_sessionConnections.clear();
        m_session = session;
        if (session) {
            m_sessionConnections.push_back(connect(session, &TerminalSession::hostChanged, this, [this] { render(); }));
            m_sessionConnections.push_back(
                connect(session, &TerminalSession::sshControlPathChanged, this, [this] { render(); }));
        }
    }
    if (isVisible())
        startListingTask();
    render();
}

std::optional<RemoteFileExplorerView::Session> RemoteFileExplorerView::remoteSession() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<QString> &controlPath = m_session->sshControlPath();
    const std::optional<QString> target = m_session->sshTarget();
    if (!controlPath || !target)
        return std::nullopt;
    return Session{*controlPath, *target};
}

void RemoteFileExplorerView::startListingTask()
{
    if (!m_session || m_listedSession == m_session->id())
        return;
    m_listedSession = m_session->id();
    load(QString());
}

void RemoteFileExplorerView::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    startListingTask();
}

void RemoteFileExplorerView::hideEvent(QHideEvent *event)
{
    ThemedView::hideEvent(event);
    cancelRequest();
    // Shown again, it lists anew, as a view that comes on screen does.
    m_listedSession.reset();
}

void RemoteFileExplorerView::cancelRequest()
{
    if (m_request)
        m_request->stop.stop();
    m_request.reset();
}

RemoteFileExplorerView::Slot &RemoteFileExplorerView::startRequest()
{
    cancelRequest();
    m_request = Slot{++m_nextTicket, StopFlag()};
    return *m_request;
}

QString RemoteFileExplorerView::parentFolder(const QString &directory)
{
    QString path = directory;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("/");
    path.truncate(slash);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

void RemoteFileExplorerView::load(const QString &path)
{
    cancelRequest();
    const std::optional<Session> remote = remoteSession();
    if (!remote) {
        m_error = missingSessionText();
        // The cancelled listing will never end this state, so it ends here;
        // otherwise the spinner would hide the reason for good.
        m_loading = false;
        render();
        return;
    }
    m_loading = true;
    m_error.reset();
    const std::uint64_t ticket = startRequest().ticket;
    detach<RemoteListing>(
        this, remote->controlPath, remote->target, m_request->stop,
        [path](SFTPConnection &connection) { return connection.list(path); },
        [ticket](RemoteFileExplorerView &view, Expected<RemoteListing, RemoteFailure> result) {
            view.finishListing(ticket, std::move(result));
        });
    render();
}

void RemoteFileExplorerView::finishListing(std::uint64_t ticket, Expected<RemoteListing, RemoteFailure> result)
{
    if (!m_request || m_request->ticket != ticket)
        return;
    m_request.reset();
    if (result) {
        m_directory = result->path;
        m_entries = std::move(result->entries);
    } else {
        m_error = result.error().description();
    }
    m_loading = false;
    render();
}

void RemoteFileExplorerView::open(const RemoteEntry &entry)
{
    if (entry.hasLossyName)
        return;
    if (entry.isSymlink && !entry.isDirectory) {
        if (const std::optional<Session> remote = remoteSession()) {
            // Nothing on screen changes while the link is resolved.
            const std::uint64_t ticket = startRequest().ticket;
            const QString path = entry.path;
            detach<bool>(
                this, remote->controlPath, remote->target, m_request->stop,
                [path](SFTPConnection &connection) { return connection.resolvesToDirectory(path); },
                [ticket, entry](RemoteFileExplorerView &view, Expected<bool, RemoteFailure> result) {
                    view.finishResolution(ticket, entry, std::move(result));
                });
            return;
        }
    }
    if (entry.isDirectory) {
        load(entry.path);
        return;
    }
    openPreview(entry);
}

void RemoteFileExplorerView::finishResolution(std::uint64_t ticket, const RemoteEntry &entry,
                                              Expected<bool, RemoteFailure> result)
{
    if (!m_request || m_request->ticket != ticket)
        return;
    m_request.reset();
    // The link's own path, so the folder bar shows where the user went.
    if (result && *result)
        load(entry.path);
    else
        openPreview(entry);
}

void RemoteFileExplorerView::openPreview(const RemoteEntry &entry)
{
    m_preview.reset();
    m_previewError.reset();
    m_selected = entry;
    m_sheet->showEntry(entry);
    if (!m_sheet->isVisible())
        m_sheet->open();
    readPreview(entry);
    render();
}

void RemoteFileExplorerView::readPreview(const RemoteEntry &entry)
{
    if (m_previewTask)
        m_previewTask->stop.stop();
    m_previewTask.reset();
    const std::optional<Session> remote = remoteSession();
    if (!remote) {
        // Without this the sheet would read "Lendo arquivo…" until closed.
        m_previewError = missingSessionText();
        render();
        return;
    }
    m_previewTask = Slot{++m_nextTicket, StopFlag()};
    const std::uint64_t ticket = m_previewTask->ticket;
    const QString path = entry.path;
    const QString id = entry.id;
    detach<QString>(
        this, remote->controlPath, remote->target, m_previewTask->stop,
        [path](SFTPConnection &connection) { return connection.preview(path); },
        [ticket, id](RemoteFileExplorerView &view, Expected<QString, RemoteFailure> result) {
            view.finishPreview(ticket, id, std::move(result));
        });
}

void RemoteFileExplorerView::finishPreview(std::uint64_t ticket, const QString &entryID,
                                           Expected<QString, RemoteFailure> result)
{
    if (!m_previewTask || m_previewTask->ticket != ticket)
        return;
    m_previewTask.reset();
    if (result) {
        if (m_selected && m_selected->id == entryID)
            m_preview = std::move(*result);
    } else {
        m_previewError = result.error().description();
    }
    render();
}

void RemoteFileExplorerView::closePreview()
{
    if (m_previewTask)
        m_previewTask->stop.stop();
    m_previewTask.reset();
    m_selected.reset();
    render();
}

void RemoteFileExplorerView::insertFromSheet()
{
    if (m_selected && m_insertPath)
        m_insertPath(m_selected->path);
    m_sheet->reject();
}

void RemoteFileExplorerView::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    render();
}

void RemoteFileExplorerView::copyPath(const QString &path)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(path);
}

QMenu *RemoteFileExplorerView::rowMenu(int row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (row < 0 || row >= m_model->visible().size())
        return menu;
    const RemoteEntry entry = m_model->entry(row);
    if (entry.hasLossyName)
        return menu;
    menu->addAction(QStringLiteral("Inserir caminho no editor"), this, [this, path = entry.path] {
        if (m_insertPath)
            m_insertPath(path);
    });
    menu->addAction(QStringLiteral("Copiar caminho"), this, [this, path = entry.path] { copyPath(path); });
    return menu;
}

void RemoteFileExplorerView::showRowMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    QMenu *menu = rowMenu(index.row(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty())
        delete menu;
    else
        menu->popup(m_list->viewport()->mapToGlobal(position));
}

QWidget *RemoteFileExplorerView::shownContent() const
{
    return m_content->currentWidget();
}

void RemoteFileExplorerView::restyle()
{
    const ThemeTokens tokens = this->tokens();
    const QColor chrome = toQColor(tokens.chrome);
    const QColor accent = toQColor(tokens.accent);
    const QColor secondary = toQColor(tokens.textSecondary);
    const QColor text = toQColor(tokens.textPrimary);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, chrome);
    palette.setColor(QPalette::Base, chrome);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    setPalette(palette);
    m_symbol->set(QStringLiteral("network"), 16, accent);
    m_refresh->setIcon(assistantSymbolIcon(QStringLiteral("arrow.clockwise"), text, 16));
    m_parent->setIcon(assistantSymbolIcon(QStringLiteral("arrow.up"), text, 16));
    m_delegate->setColors(accent, secondary, text);
    m_unavailable->setColors(secondary, secondary);
    m_sheet->setColors(accent, secondary);
    QPalette footer = m_footer->palette();
    footer.setColor(QPalette::WindowText, secondary);
    m_footer->setPalette(footer);
    applyOverlayScrollers(m_list, tokens);
    applyOverlayScrollers(m_sheet->textView(), tokens);
    m_list->viewport()->update();
}

void RemoteFileExplorerView::render()
{
    const std::optional<QString> target = m_session ? m_session->sshTarget() : std::nullopt;
    m_title->setText(target ? *target : QStringLiteral("Arquivos remotos"));
    m_path->setText(!m_directory.isEmpty() ? m_directory : (m_session ? m_session->host() : QString()));
    m_parent->setEnabled(!m_directory.isEmpty() && m_directory != QStringLiteral("/"));
    if (m_loading) {
        m_content->setCurrentWidget(m_progress);
    } else if (m_error) {
        m_unavailable->setDescription(*m_error);
        m_content->setCurrentWidget(m_unavailable);
    } else {
        m_content->setCurrentWidget(m_list);
    }
    m_model->setEntries(m_entries, m_showHidden);
    if (m_hidden->isChecked() != m_showHidden)
        m_hidden->setChecked(m_showHidden);
    if (m_selected)
        m_sheet->setContent(m_preview, m_previewError);
    emit stateChanged();
}

} // namespace ovix
