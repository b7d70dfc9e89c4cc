#include "UI/Explorer/RemoteContextExplorerView.h"

#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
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
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

namespace {

QToolButton *borderlessButton(const QString &tip, const QString &accessible, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAccessibleName(accessible);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

// The tab's model went before its view: nothing can be reached.
template <class T>
QCoro::Task<RemoteExplorerModel::Outcome<T>> withoutModel()
{
    co_return RemoteExplorerModel::Outcome<T>(Unexpected(RemoteExplorerError{RemoteFailure::notConnected()}));
}

QString cdTip(bool atPrompt)
{
    return atPrompt ? QStringLiteral("Ir para esta pasta no terminal (cd)")
                    : QStringLiteral("Disponível quando o terminal estiver no prompt");
}

} // namespace

RemoteContextExplorerView::RemoteContextExplorerView(RemoteExplorerModel *model, RemoteContext context,
                                                     TerminalSession *session, PathAction changeDirectory,
                                                     PathAction insertPath, QWidget *parent)
    : ThemedView(parent)
    , m_model(model)
    , m_context(std::move(context))
    , m_session(session)
    , m_changeDirectory(std::move(changeDirectory))
    , m_insertPath(std::move(insertPath))
    , m_symbol(new AssistantSymbolView(QStringLiteral("network"), 16, this))
    , m_title(new QLabel(this))
    , m_refresh(borderlessButton(QStringLiteral("Atualizar arquivos remotos"),
                                 QStringLiteral("Atualizar arquivos remotos"), this))
    , m_parent(borderlessButton(QStringLiteral("Pasta acima"), QStringLiteral("Pasta acima"), this))
    , m_path(new QLabel(this))
    , m_cdButton(borderlessButton(cdTip(true), QStringLiteral("Ir para esta pasta no terminal"), this))
    , m_content(new QStackedWidget(this))
    , m_nested(new RemoteUnavailableView(QString(), QStringLiteral("arrow.triangle.branch"), QString(), m_content))
    , m_modelUnavailable(new RemoteUnavailableView(QStringLiteral("Explorador indisponível"),
                                                   QStringLiteral("network.slash"), QStringLiteral("Tentar novamente"),
                                                   m_content))
    , m_progress(new RemoteProgressView(QStringLiteral("Lendo via SFTP…"), m_content))
    , m_failure(new RemoteUnavailableView(QStringLiteral("Arquivos indisponíveis"), QStringLiteral("network.slash"),
                                          QStringLiteral("Tentar novamente"), m_content))
    , m_list(new QListView(m_content))
    , m_listModel(new RemoteEntryListModel(this))
    , m_delegate(new RemoteEntryDelegate(this))
    , m_hidden(new QCheckBox(QStringLiteral("Mostrar arquivos ocultos"), this))
    , m_footer(new QLabel(QStringLiteral("O cd só roda pelo botão de terminal. SFTP · somente leitura"), this))
    , m_sheet(new RemotePreviewSheet(this))
{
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

    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(m_symbol);
    // The alias is the user's own word: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(RemoteExplorerFonts::pixels(12, QFont::DemiBold));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    header->addWidget(m_refresh);
    layout->addLayout(header);

    auto *folderBar = new QHBoxLayout;
    folderBar->setContentsMargins(10, 0, 10, 10);
    folderBar->addWidget(m_parent, 0, Qt::AlignVCenter);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(RemoteExplorerFonts::pixels(12));
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFocusPolicy(Qt::NoFocus);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_path->setMaximumHeight(2 * QFontMetrics(m_path->font()).lineSpacing() + 2);
    folderBar->addWidget(m_path, 1);
    folderBar->addWidget(m_cdButton, 0, Qt::AlignVCenter);
    layout->addLayout(folderBar);
    layout->addWidget(remoteExplorerDivider(this));

    m_list->setModel(m_listModel);
    m_delegate->setFont(RemoteExplorerFonts::pixels(14));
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
    m_content->addWidget(m_failure);
    m_content->addWidget(m_modelUnavailable);
    m_content->addWidget(m_nested);
    layout->addWidget(m_content, 1);
    layout->addWidget(remoteExplorerDivider(this));

    m_hidden->setFont(RemoteExplorerFonts::pixels(12));
    m_hidden->setFocusPolicy(Qt::NoFocus);
    auto *toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(10, 10, 10, 10);
    toggleRow->addWidget(m_hidden, 0, Qt::AlignHCenter);
    layout->addLayout(toggleRow);
    m_footer->setFont(RemoteExplorerFonts::pixels(12));
    m_footer->setWordWrap(true);
    m_footer->setAlignment(Qt::AlignHCenter);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(10, 0, 10, 10);
    footerRow->addWidget(m_footer);
    layout->addLayout(footerRow);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    m_sheet->setFonts(RemoteExplorerFonts::pixels(12), fixed);

    connect(m_refresh, &QToolButton::clicked, this, &RemoteContextExplorerView::reload);
    connect(m_failure->actionButton(), &QPushButton::clicked, this, &RemoteContextExplorerView::reload);
    connect(m_modelUnavailable->actionButton(), &QPushButton::clicked, this, &RemoteContextExplorerView::reload);
    connect(m_parent, &QToolButton::clicked, this,
            [this] { load(RemoteFileExplorerView::parentFolder(m_directory)); });
    connect(m_cdButton, &QToolButton::clicked, this, [this] {
        if (m_changeDirectory)
            m_changeDirectory(m_directory);
    });
    connect(m_hidden, &QCheckBox::toggled, this, &RemoteContextExplorerView::setShowHidden);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_listModel->visible().size())
            open(m_listModel->entry(index.row()));
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &RemoteContextExplorerView::showRowMenu);
    connect(m_sheet, &QDialog::finished, this, &RemoteContextExplorerView::closePreview);
    connect(m_sheet, &RemotePreviewSheet::insertRequested, this, &RemoteContextExplorerView::insertFromSheet);
    if (m_model)
        connect(m_model, &RemoteExplorerModel::statusChanged, this, &RemoteContextExplorerView::render);
    if (m_session)
        connect(m_session, &TerminalSession::presentationChanged, this, &RemoteContextExplorerView::render);

    restyle();
    render();
}

RemoteContextExplorerView::~RemoteContextExplorerView()
{
    stopFollowing();
    cancelRequest();
    if (auto task = std::exchange(m_previewTask, std::nullopt))
        task->cancel.cancel();
}

void RemoteContextExplorerView::setContext(const RemoteContext &context)
{
    const bool restart = Follow::of(context) != Follow::of(m_context);
    m_context = context;
    if (restart && m_follow)
        startFollowing();
    render();
}

QString RemoteContextExplorerView::shownFolder() const
{
    return m_directory.isEmpty() ? m_context.cwd : m_directory;
}

bool RemoteContextExplorerView::unavailableHere() const
{
    if (!m_model)
        return false;
    const RemoteExplorerModel::Status &status = m_model->status();
    return status.kind == RemoteExplorerModel::Status::Kind::unavailable && status.alias == m_context.alias;
}

bool RemoteContextExplorerView::atPrompt() const
{
    return m_session && m_session->presentation() == TerminalPresentation::prompt;
}

void RemoteContextExplorerView::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    // A restored window is the same view coming back, not a new one.
    if (!event->spontaneous() && !m_follow)
        startFollowing();
}

void RemoteContextExplorerView::hideEvent(QHideEvent *event)
{
    ThemedView::hideEvent(event);
    if (!event->spontaneous())
        forgetState();
}

void RemoteContextExplorerView::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    render();
}

QMenu *RemoteContextExplorerView::rowMenu(int row, QWidget *parent)
{
    if (row < 0 || row >= m_listModel->visible().size())
        return new QMenu(parent);
    return remoteEntryMenu(m_listModel->entry(row), m_insertPath, parent);
}

void RemoteContextExplorerView::showRowMenu(const QPoint &position)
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

void RemoteContextExplorerView::insertFromSheet()
{
    if (m_selected && m_insertPath)
        m_insertPath(m_selected->path);
    m_sheet->reject();
}

QWidget *RemoteContextExplorerView::shownContent() const
{
    return m_content->currentWidget();
}

void RemoteContextExplorerView::restyle()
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
    m_cdButton->setIcon(assistantSymbolIcon(QStringLiteral("terminal"), text, 16));
    m_delegate->setColors(accent, secondary, text);
    m_nested->setColors(secondary, secondary);
    m_modelUnavailable->setColors(secondary, secondary);
    m_failure->setColors(secondary, secondary);
    m_sheet->setColors(accent, secondary);
    for (QLabel *label : {m_title, m_footer}) {
        QPalette muted = label->palette();
        muted.setColor(QPalette::WindowText, secondary);
        label->setPalette(muted);
    }
    applyOverlayScrollers(m_list, tokens);
    applyOverlayScrollers(m_sheet->textView(), tokens);
    m_list->viewport()->update();
}

void RemoteContextExplorerView::render()
{
    const bool nested = m_context.isNested;
    const bool prompt = atPrompt();
    m_title->setText(QStringLiteral("ARQUIVOS · ") + m_context.alias);
    m_path->setText(shownFolder());
    m_refresh->setEnabled(!nested);
    m_parent->setEnabled(!m_directory.isEmpty() && m_directory != QStringLiteral("/") && !nested);
    m_cdButton->setEnabled(!m_directory.isEmpty() && m_directory != m_context.cwd && !nested && prompt);
    m_cdButton->setToolTip(cdTip(prompt));

    if (nested) {
        m_nested->setTitle(QStringLiteral("ssh dentro de ") + m_context.alias);
        m_nested->setDescription(QStringLiteral("O explorador acompanha só o primeiro host. Volte ao shell de ")
                                 + m_context.alias + QStringLiteral(" para ver os arquivos dele."));
        m_content->setCurrentWidget(m_nested);
    } else if (unavailableHere()) {
        m_modelUnavailable->setDescription(m_model->status().message);
        m_content->setCurrentWidget(m_modelUnavailable);
    } else if (m_loading) {
        m_content->setCurrentWidget(m_progress);
    } else if (m_error) {
        m_failure->setDescription(*m_error);
        m_content->setCurrentWidget(m_failure);
    } else {
        m_content->setCurrentWidget(m_list);
    }
    m_listModel->setEntries(m_entries, m_showHidden);
    if (m_hidden->isChecked() != m_showHidden)
        m_hidden->setChecked(m_showHidden);
    if (m_selected)
        m_sheet->setContent(m_preview, m_previewError);
    emit stateChanged();
}

} // namespace ovix
