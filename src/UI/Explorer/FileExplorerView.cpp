/*
 * Builds and drives the side panel that lists a terminal tab's explorer folder: a header, a
 * navigation row, a stack of five content pages and a footer, stacked top to bottom in the order
 * the constructor calls the build steps. Changes to the tab, its session, the panel's folder
 * loader or the shared hidden-files setting all lead to present(). It refreshes button states,
 * picks the content page from ExplorerRules::contentState, and then reconcileLoad() starts a new
 * read only when the folder, its gate or the hidden setting changed. Each read carries a token
 * from m_load, which is cancelled when a newer key, the panel's destruction or the tab's end
 * replaces it. Callbacks given to rows, the desktop and menus hold a QPointer to the panel and do
 * nothing once it is gone.
 */
#include "UI/Explorer/FileExplorerView.h"

#include "Explorer/ExplorerDirectory.h"
#include "Explorer/ExplorerNames.h"
#include "Explorer/ExplorerNavigation.h"
#include "Explorer/ExplorerPolicy.h"
#include "Platform/Desktop.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Explorer/ExplorerHiddenFiles.h"
#include "UI/Explorer/ExplorerRow.h"
#include "UI/Explorer/ExplorerRules.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/ExplorerWidgets.h"
#include "UI/Explorer/FilePreviewView.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace ovix {

namespace {

using ExplorerWidgets::divider;
using ExplorerWidgets::kNotePixels;
using ExplorerWidgets::setPixels;
// Callout titles use this size; their symbol is one pixel larger, both when calloutLine builds it
// and when restyle() recolours it.
constexpr int kCalloutPixels = 13;

// A bare square tool button with no icon yet: restyle() gives each one its symbol for the current
// theme. The tooltip and the accessible name both come from `help`.
QToolButton *symbolButton(const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(14, 14));
    return button;
}

QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so folder names and error messages placed here are never taken as rich-text
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setPixels(label, kNotePixels);
    return label;
}

// A callout line: a symbol and a medium-weight title.
QWidget *calloutLine(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new AssistantSymbolView(symbol, kCalloutPixels + 1, line);
    // No pointer to this symbol is kept; restyle() finds every callout symbol again by this object
    // name to recolour it.
    icon->setObjectName(QStringLiteral("calloutSymbol"));
    layout->addWidget(icon);
    auto *label = new QLabel(title, line);
    setPixels(label, kCalloutPixels, QFont::Medium);
    layout->addWidget(label, 1);
    return line;
}

// Returns the page and hands its layout back through `layout`, so the caller can add the page to
// the stack first and fill it afterwards.
QWidget *paddedPage(QWidget *parent, QVBoxLayout **layout, int spacing)
{
    auto *page = new QWidget(parent);
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(12, 12, 12, 12);
    (*layout)->setSpacing(spacing);
    return page;
}

} // namespace

FileExplorerView::FileExplorerView(TerminalTab &tab, FileExplorerInputs inputs, QWidget *parent)
    : ThemedView(parent)
    , m_tab(tab)
    , m_inputs(std::move(inputs))
    , m_directory(new ExplorerDirectory(this))
{
    setObjectName(QStringLiteral("fileExplorer"));
    // An empty home falls back to the user's home folder; it is the base from which gatedFolder
    // and needsApproval work out protected roots.
    if (m_inputs.home.isEmpty())
        m_inputs.home = QDir::homePath();
    // Without an injected opener, the platform's reveal and folder check are used. An opener given
    // without canOpen leaves canOpen empty, and presentContent then treats the panel as able to
    // open.
    if (!m_inputs.access.open) {
        m_inputs.access.open = [](const QString &folder) { return Desktop::reveal(QUrl::fromLocalFile(folder)); };
        m_inputs.access.canOpen = [] { return Desktop::canOpenFolders(); };
    }
    // The model takes the panel's own loader as its top level, so the tree's first rows follow
    // every load started here.
    m_model = new ExplorerTreeModel(*m_directory, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each build step appends to the QVBoxLayout made just above, in call order; reordering these
    // calls reorders the panel.
    buildHeader();
    buildNavigation();
    layout->addWidget(divider(this));
    buildContent();
    layout->addWidget(divider(this));
    buildFooter();

    // Every source below only asks for a fresh presentation; present() folds nested calls into one
    // loop and defers the work while the panel is hidden.
    const auto again = [this] { present(); };
    connect(&tab, &TerminalTab::explorerChanged, this, again);
    connect(&tab, &TerminalTab::approvedProtectedFoldersChanged, this, again);
    TerminalSession &session = tab.session();
    connect(&session, &TerminalSession::workingDirectoryChanged, this, again);
    connect(&session, &TerminalSession::presentationChanged, this, again);
    connect(&session, &TerminalSession::presentationRevisionChanged, this, again);
    connect(&session, &TerminalSession::historyContextChanged, this, again);
    // Every loader state change takes the same path, so the content page and the refresh button
    // follow a read from start to end.
    for (auto signal : {&ExplorerDirectory::entriesChanged, &ExplorerDirectory::loadingChanged,
                        &ExplorerDirectory::errorChanged, &ExplorerDirectory::privacyDeniedChanged,
                        &ExplorerDirectory::loadedChanged, &ExplorerDirectory::pathChanged})
        connect(m_directory, signal, this, again);
    connect(&ExplorerHiddenFiles::shared(), &ExplorerHiddenFiles::shownChanged, this, again);
    // The panel dies with its tab's view; should the tab go first, nothing
    // is read of it again.
    connect(&tab, &QObject::destroyed, this, [this] {
        // Cancelling the read and cutting the loader's signals keeps a late result from calling
        // present(), which would read the dead tab. Freeing is left to the event loop because this
        // runs inside the tab's destroyed signal.
        m_load.cancel();
        disconnect(m_directory, nullptr, this, nullptr);
        hide();
        deleteLater();
    });
    // Colours and button icons are set before the first presentation.
    restyle();
    present();
}

FileExplorerView::~FileExplorerView()
{
    // Any read still going is cancelled, as the tab's destruction handler also does.
    m_load.cancel();
}

void FileExplorerView::buildHeader()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    m_title = new QLabel(QStringLiteral("ARQUIVOS LOCAIS"), this);
    setPixels(m_title, kNotePixels, QFont::DemiBold);
    row->addWidget(m_title);
    row->addStretch(1);
    // Rereads the current folder; presentOnce disables this button while the loader is busy or the
    // folder is gated.
    m_refresh = symbolButton(QStringLiteral("Atualizar pasta"), this);
    connect(m_refresh, &QToolButton::clicked, this, &FileExplorerView::refresh);
    row->addWidget(m_refresh);
    m_choose = symbolButton(QStringLiteral("Escolher pasta local"), this);
    // chooseDirectory is optional; with none injected the button does nothing.
    connect(m_choose, &QToolButton::clicked, this, [this] {
        if (m_inputs.chooseDirectory)
            m_inputs.chooseDirectory();
    });
    row->addWidget(m_choose);
    // layout() is the QVBoxLayout the constructor set before calling this, hence the cast; the
    // same holds in every build step.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void FileExplorerView::buildNavigation()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 12, 10);
    row->setSpacing(2);
    m_back = symbolButton(QStringLiteral("Voltar"), this);
    // Back and forward walk the tab's explorer history; presentOnce enables each only when that
    // side of the history is not empty.
    connect(m_back, &QToolButton::clicked, this, [this] { m_tab.explorerGoBack(); });
    row->addWidget(m_back);
    m_forward = symbolButton(QStringLiteral("Avançar"), this);
    connect(m_forward, &QToolButton::clicked, this, [this] { m_tab.explorerGoForward(); });
    row->addWidget(m_forward);
    m_up = symbolButton(QStringLiteral("Pasta acima"), this);
    // At a folder with no parent nothing happens; presentOnce also disables the button there.
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (const auto parent = ExplorerNavigation::parent(m_tab.explorerRoot()))
            m_tab.showInExplorer(*parent);
    });
    row->addWidget(m_up);
    row->addSpacing(4);
    auto *icon = new AssistantSymbolView(QStringLiteral("folder.fill"), 14, this);
    m_folderIcon = icon;
    row->addWidget(icon);
    // A text-only button whose menu is rebuilt from the current root each time it opens. The
    // Ignored width lets it shrink to any size, and setFolderTitle elides the name to fit whatever
    // width is left.
    m_folderButton = new QToolButton(this);
    m_folderButton->setObjectName(QStringLiteral("explorerFolderMenu"));
    m_folderButton->setAutoRaise(true);
    m_folderButton->setPopupMode(QToolButton::InstantPopup);
    m_folderButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_folderButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_folderButton->setMinimumWidth(24);
    setPixels(m_folderButton, 14, QFont::Medium);
    m_folderMenu = new QMenu(m_folderButton);
    connect(m_folderMenu, &QMenu::aboutToShow, this, &FileExplorerView::fillFolderMenu);
    m_folderButton->setMenu(m_folderMenu);
    row->addWidget(m_folderButton, 1);
    row->addSpacing(4);
    m_terminalFolder = symbolButton(QStringLiteral("Mostrar a pasta do terminal"), this);
    connect(m_terminalFolder, &QToolButton::clicked, this,
            [this] { m_tab.showInExplorer(m_tab.session().workingDirectory()); });
    row->addWidget(m_terminalFolder);
    // Empty help leaves the tooltip blank here; presentOnce sets it from
    // ExplorerRules::changeDirectoryButton on every pass, while the accessible name set next stays
    // fixed.
    m_changeDirectory = symbolButton(QString(), this);
    m_changeDirectory->setAccessibleName(QStringLiteral("Ir para esta pasta no terminal"));
    connect(m_changeDirectory, &QToolButton::clicked, this, [this] {
        if (m_inputs.changeDirectory)
            m_inputs.changeDirectory(m_tab.explorerRoot());
    });
    row->addWidget(m_changeDirectory);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void FileExplorerView::buildContent()
{
    // presentContent shows the page at index int(state), so each page must be added at the
    // position of its ContentState value: notice, loading, error, empty, tree.
    m_content = new QStackedWidget(this);

    // A: the closed protected folder.
    QVBoxLayout *notice = nullptr;
    m_content->addWidget(paddedPage(m_content, &notice, 10));
    notice->addWidget(calloutLine(QStringLiteral("lock.shield"), QStringLiteral("Pasta protegida pelo sistema"), this));
    m_noticeText = noteLabel(QString(), this);
    notice->addWidget(m_noticeText);
    auto *list = new QPushButton(QStringLiteral("Listar esta pasta"), this);
    // Checks gatedFolder again at click time, since the root or the approvals may have changed
    // after the page was shown; an injected approve replaces the tab's own approval.
    connect(list, &QPushButton::clicked, this, [this] {
        const auto folder = gatedFolder();
        if (!folder)
            return;
        if (m_inputs.approve)
            m_inputs.approve(*folder);
        else
            m_tab.approveProtectedFolder(*folder);
    });
    notice->addWidget(list, 0, Qt::AlignLeft);
    m_noticeFullAccess = noteLabel(QStringLiteral("Com o Acesso total ao disco, o OVIX para de perguntar."), this);
    notice->addWidget(m_noticeFullAccess);
    // The title comes from the injected access settings; presentContent decides on each pass
    // whether the button shows.
    m_noticeOpen = new QPushButton(m_inputs.access.openTitle, this);
    m_noticeOpen->setObjectName(QStringLiteral("explorerNoticeOpen"));
    // Opens the protected root, not necessarily the current folder, so access can be granted to
    // it.
    connect(m_noticeOpen, &QPushButton::clicked, this, [this] {
        if (const auto folder = gatedFolder())
            openForAccess(*folder);
    });
    notice->addWidget(m_noticeOpen, 0, Qt::AlignLeft);
    notice->addStretch(1);

    // B: reading.
    QVBoxLayout *loading = nullptr;
    m_content->addWidget(paddedPage(m_content, &loading, 6));
    auto *busyRow = new QHBoxLayout;
    auto *busy = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 6);
    busyRow->addWidget(busy);
    m_loadingText = new QLabel(QStringLiteral("Abrindo pasta…"), this);
    busyRow->addWidget(m_loadingText, 1);
    loading->addLayout(busyRow);
    loading->addStretch(1);

    // C: the folder could not be read.
    QVBoxLayout *failure = nullptr;
    m_content->addWidget(paddedPage(m_content, &failure, 10));
    // The error page holds two blocks, and presentContent shows exactly one of them according to
    // privacyDenied; the retry and up buttons below serve both.
    m_deniedBlock = new QWidget(this);
    auto *denied = new QVBoxLayout(m_deniedBlock);
    denied->setContentsMargins(0, 0, 0, 0);
    denied->setSpacing(10);
    denied->addWidget(calloutLine(QStringLiteral("lock.shield"), QStringLiteral("O sistema não permitiu abrir esta pasta"), this));
    m_deniedText = noteLabel(QStringLiteral("Libere a leitura desta pasta para o seu usuário e tente de novo."), this);
    denied->addWidget(m_deniedText);
    m_errorOpen = new QPushButton(m_inputs.access.openTitle, this);
    // Unlike the notice page's button, this opens the current root itself, the folder whose read
    // failed.
    connect(m_errorOpen, &QPushButton::clicked, this, [this] { openForAccess(m_tab.explorerRoot()); });
    denied->addWidget(m_errorOpen, 0, Qt::AlignLeft);
    failure->addWidget(m_deniedBlock);
    m_failedBlock = new QWidget(this);
    auto *failed = new QVBoxLayout(m_failedBlock);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(10);
    failed->addWidget(calloutLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Não foi possível abrir a pasta"), this));
    m_errorText = noteLabel(QString(), this);
    m_errorText->setObjectName(QStringLiteral("explorerErrorText"));
    failed->addWidget(m_errorText);
    failure->addWidget(m_failedBlock);
    auto *retry = new QPushButton(QStringLiteral("Tentar novamente"), this);
    // Retry goes through refresh(), which forces a reread and does nothing while the folder is
    // gated.
    connect(retry, &QPushButton::clicked, this, &FileExplorerView::refresh);
    failure->addWidget(retry, 0, Qt::AlignLeft);
    // presentContent hides this button when the root has no parent.
    m_errorUp = new QPushButton(QStringLiteral("Voltar para a pasta acima"), this);
    connect(m_errorUp, &QPushButton::clicked, this, [this] {
        if (const auto parent = ExplorerNavigation::parent(m_tab.explorerRoot()))
            m_tab.showInExplorer(*parent);
    });
    failure->addWidget(m_errorUp, 0, Qt::AlignLeft);
    failure->addStretch(1);

    // D: nothing to list.
    auto *empty = new QWidget(m_content);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    m_emptySymbol = new AssistantSymbolView(QStringLiteral("folder"), 32, empty);
    emptyLayout->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(QStringLiteral("Pasta vazia"), empty);
    setPixels(emptyTitle, 15, QFont::DemiBold);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    m_emptyText = noteLabel(QString(), empty);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch(1);
    m_content->addWidget(empty);

    // E: the tree.
    m_tree = new ExplorerTree(*m_model, m_content);
    m_tree->setPadding(6);
    m_content->addWidget(m_tree);
    // Stretch 1 gives the content stack all the height the header and footer leave.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content, 1);
}

void FileExplorerView::buildFooter()
{
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(6);
    // The box only writes the shared setting; the change comes back through shownChanged and
    // present(), which sets the box under a signal blocker so the echo does not write it again.
    m_hiddenFiles = new QCheckBox(QStringLiteral("Mostrar arquivos ocultos"), this);
    setPixels(m_hiddenFiles, kNotePixels);
    connect(m_hiddenFiles, &QCheckBox::toggled, this, [](bool checked) { ExplorerHiddenFiles::shared().setShown(checked); });
    footer->addWidget(m_hiddenFiles);
    m_hint = noteLabel(
        QStringLiteral("Clique numa pasta para abri-la; a seta ao lado expande. O cd só roda pelo botão de terminal."), this);
    footer->addWidget(m_hint);
    // Hidden until a desktop hand-off or access opener fails.
    m_desktopNote = noteLabel(QString(), this);
    m_desktopNote->setObjectName(QStringLiteral("explorerDesktopNote"));
    m_desktopNote->hide();
    footer->addWidget(m_desktopNote);
    static_cast<QVBoxLayout *>(layout())->addLayout(footer);
}

FilePreviewView *FileExplorerView::preview() const
{
    // m_preview is a guarded pointer, so this is null once the sheet has closed and deleted
    // itself.
    return m_preview.data();
}

std::optional<QUrl> FileExplorerView::selectedFile() const
{
    // Without an open preview no file is selected.
    if (!m_preview)
        return std::nullopt;
    return m_preview->file();
}

std::optional<QString> FileExplorerView::gatedFolder() const
{
    // Granted access removes every gate.
    if (m_inputs.access.isGranted())
        return std::nullopt;
    // A folder is gated only when it lies under a protected root that has not been approved;
    // approvals are matched against that root, not against the folder itself.
    const auto folder = ExplorerPolicy::protectedRoot(m_tab.explorerRoot(), m_inputs.home);
    if (!folder || m_tab.approvedProtectedFolders.contains(*folder))
        return std::nullopt;
    return folder;
}

bool FileExplorerView::needsApproval(const QString &folder) const
{
    // Works like gatedFolder for any folder; the rows use it through rowActions to ask before
    // listing a protected folder.
    if (m_inputs.access.isGranted())
        return false;
    const auto root = ExplorerPolicy::protectedRoot(folder, m_inputs.home);
    return root && !m_tab.approvedProtectedFolders.contains(*root);
}

bool FileExplorerView::awayFromShell() const
{
    const TerminalSession &session = m_tab.session();
    return ExplorerRules::awayFromShell(session.isLocalContext(), session.workingDirectory(), m_tab.explorerRoot());
}

bool FileExplorerView::atPrompt() const
{
    return m_tab.session().presentation() == TerminalPresentation::prompt;
}

ExplorerRowActions FileExplorerView::rowActions() const
{
    ExplorerRowActions actions;
    // const_cast is only there to build the guard; each callback below checks it before touching
    // the panel, since rows may call back after the panel is gone.
    QPointer<FileExplorerView> self(const_cast<FileExplorerView *>(this));
    actions.preview = [self](const QUrl &file) {
        if (self)
            self->showPreview(file);
    };
    actions.navigate = [self](const QString &folder) {
        if (self)
            self->m_tab.showInExplorer(folder);
    };
    // These are copies of the present state, not live values; presentOnce hands the tree a fresh
    // set on every pass, so the prompt and hidden-file flags stay current.
    actions.changeDirectory = m_inputs.changeDirectory;
    actions.canChangeDirectory = atPrompt();
    actions.showHidden = ExplorerHiddenFiles::shared().shown();
    actions.insertPath = m_inputs.insertPath;
    actions.reveal = [self](const QUrl &item) {
        if (self)
            self->handToDesktop(ExplorerRules::DesktopRequest::reveal, item);
    };
    actions.openDefault = [self](const QUrl &item) {
        if (self)
            self->handToDesktop(ExplorerRules::DesktopRequest::openDefault, item);
    };
    actions.openFullDiskAccess = [self](const QString &folder) {
        if (self)
            self->openForAccess(folder);
    };
    actions.canOpenFullDiskAccess = m_inputs.access.canOpen;
    actions.openFullDiskAccessTitle = m_inputs.access.openTitle;
    // Answers false once the panel is gone.
    actions.needsApproval = [self](const QString &folder) { return self && self->needsApproval(folder); };
    return actions;
}

void FileExplorerView::refresh()
{
    // A gated folder is never read, whether by refresh or by reconcileLoad.
    if (gated())
        return;
    // Not tied to the load key: the loader applies only its newest request.
    auto done = m_directory->load(m_tab.explorerRoot(), ExplorerHiddenFiles::shared().shown(), true);
}

void FileExplorerView::showPreview(const QUrl &file)
{
    // Same local file: the open sheet stays instead of reopening.
    if (m_preview && m_preview->file().toLocalFile() == file.toLocalFile())
        return;
    // One preview at a time; the old sheet deletes itself on close through WA_DeleteOnClose.
    if (m_preview)
        m_preview->close();
    auto *sheet = new FilePreviewView(file, m_inputs.insertPath, m_inputs.attachContext, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_preview = sheet;
    sheet->open();
}

void FileExplorerView::accessChanged()
{
    // The gate depends on whether access is granted, so a change in access needs a fresh
    // presentation.
    present();
}

void FileExplorerView::fillFolderMenu()
{
    // Rebuilt on every opening, so the entries always match the current root.
    m_folderMenu->clear();
    const QString root = m_tab.explorerRoot();
    const QColor color = toQColor(tokens().textSecondary);
    // One entry per ancestor, each capturing its own path.
    for (const QString &ancestor : ExplorerNavigation::ancestors(root)) {
        QAction *action = m_folderMenu->addAction(assistantSymbolIcon(QStringLiteral("folder"), color, 16),
                                                  ExplorerNames::shown(ExplorerNavigation::displayName(ancestor)));
        connect(action, &QAction::triggered, this, [this, ancestor] { m_tab.showInExplorer(ancestor); });
    }
    m_folderMenu->addSeparator();
    // `root` is captured by value, so the actions apply to the folder shown when the menu opened,
    // even if the root changes before the click.
    connect(m_folderMenu->addAction(QStringLiteral("Copiar caminho")), &QAction::triggered, this,
            [root] { ExplorerTree::copyPath(root); });
    // Reveal is offered only where the desktop can open folders.
    if (Desktop::canOpenFolders()) {
        connect(m_folderMenu->addAction(QStringLiteral("Mostrar no gerenciador de arquivos")), &QAction::triggered, this,
                [this, root] { handToDesktop(ExplorerRules::DesktopRequest::reveal, QUrl::fromLocalFile(root)); });
    }
}

void FileExplorerView::handToDesktop(ExplorerRules::DesktopRequest request, const QUrl &item)
{
    // Any earlier note is hidden first, so a note that shows afterwards belongs to this request.
    m_desktopNote->hide();
    const QString name = ExplorerNames::shown(ExplorerNavigation::displayName(item.toLocalFile()));
    QPointer<FileExplorerView> self(this);
    // The failure callback may arrive after the panel is gone, hence the guard.
    const auto say = [self, request, name](bool nothingThere) {
        if (self)
            self->showDesktopNote(ExplorerRules::desktopFailure(request, nothingThere, name));
    };
    const auto failed = [say] { say(false); };
    // A false return means the desktop refused at once and gives desktopFailure(request, true,
    // name); a failure reported later through `failed` gives desktopFailure(request, false, name).
    const bool taken = request == ExplorerRules::DesktopRequest::reveal ? Desktop::reveal(item, failed)
                                                                          : Desktop::openWithDefaultApplication(item, failed);
    if (!taken)
        say(true);
}

void FileExplorerView::openForAccess(const QString &folder)
{
    m_desktopNote->hide();
    // The constructor guarantees an opener; a false result is reported as a reveal that could not
    // start.
    if (!m_inputs.access.open(folder)) {
        const QString name = ExplorerNames::shown(ExplorerNavigation::displayName(folder));
        showDesktopNote(ExplorerRules::desktopFailure(ExplorerRules::DesktopRequest::reveal, true, name));
    }
}

void FileExplorerView::showDesktopNote(const QString &text)
{
    m_desktopNote->setText(text);
    // The root is recorded so that presentOnce hides the note once the explorer moves to another
    // folder.
    m_desktopNoteRoot = m_tab.explorerRoot();
    m_desktopNote->show();
}

QString FileExplorerView::desktopNote() const
{
    // Empty while the note is hidden, so callers never see a stale message.
    return m_desktopNote->isHidden() ? QString() : m_desktopNote->text();
}

void FileExplorerView::present()
{
    // Every change of the tab's session comes here; a panel out of sight
    // (its column closed) neither lays out nor lists until it shows.
    if (!isVisible()) {
        // showEvent presents when this flag is set.
        m_presentWhenShown = true;
        return;
    }
    m_presentWhenShown = false;
    // A signal raised inside presentOnce only marks another pass; the loop below repeats until a
    // pass raises none, so nothing is presented twice at once.
    if (m_presenting) {
        m_presentAgain = true;
        return;
    }
    m_presenting = true;
    do {
        m_presentAgain = false;
        presentOnce();
    } while (m_presentAgain);
    m_presenting = false;
}

void FileExplorerView::presentOnce()
{
    const QString root = m_tab.explorerRoot();
    const bool isGated = gated();
    const bool showHidden = ExplorerHiddenFiles::shared().shown();

    // Refresh is disabled while the loader is busy or the folder is gated.
    m_refresh->setEnabled(!m_directory->loading() && !isGated);
    m_back->setEnabled(!m_tab.explorerHistory().back.isEmpty());
    m_forward->setEnabled(!m_tab.explorerHistory().forward.isEmpty());
    m_up->setEnabled(ExplorerNavigation::parent(root).has_value());
    setFolderTitle();
    const QString name = ExplorerNames::shown(ExplorerNavigation::displayName(root));
    m_folderButton->setToolTip(ExplorerNames::shown(root));
    m_folderButton->setAccessibleName(QStringLiteral("Pasta ") + name + QStringLiteral(", mostrar as pastas acima"));
    const bool away = awayFromShell();
    m_terminalFolder->setEnabled(away);
    const ExplorerRules::ButtonState change = ExplorerRules::changeDirectoryButton(atPrompt(), away);
    m_changeDirectory->setEnabled(change.enabled);
    m_changeDirectory->setToolTip(change.help);
    {
        // Without the blocker, setChecked would emit toggled and write the shared setting back.
        const QSignalBlocker blocker(m_hiddenFiles);
        m_hiddenFiles->setChecked(showHidden);
    }
    // Fresh row actions on every pass keep the prompt and hidden-file snapshots current.
    m_tree->setActions(rowActions());
    // A failure note belongs to the folder it was written in.
    if (!m_desktopNote->isHidden() && m_desktopNoteRoot != root)
        m_desktopNote->hide();
    // The page is chosen from the loader's state before reconcileLoad may start a read; that
    // read's signals come back through present() and choose the page again.
    presentContent();
    reconcileLoad();
}

void FileExplorerView::presentContent()
{
    const QString root = m_tab.explorerRoot();
    const std::optional<QString> folder = gatedFolder();
    ExplorerRules::LoaderView loader;
    loader.path = m_directory->path();
    loader.error = m_directory->error();
    loader.hasEntries = !m_directory->entries().isEmpty();
    loader.loaded = m_directory->loaded().has_value();
    loader.loading = m_directory->loading();
    // The page depends on the root, its gate and the loader's path, error, entries, loaded and
    // loading flags.
    const ExplorerRules::ContentState state = ExplorerRules::contentState(root, folder, loader);
    // Asked only while a page with the opener shows.
    const bool opener = (state == ExplorerRules::ContentState::notice || state == ExplorerRules::ContentState::error)
                        && (!m_inputs.access.canOpen || m_inputs.access.canOpen());
    // Short-circuit: canOpen is called only while the notice or error page shows, and a missing
    // canOpen counts as able.
    m_noticeOpen->setVisible(opener);
    m_errorOpen->setVisible(opener);
    switch (state) {
    case ExplorerRules::ContentState::notice:
        // Relies on contentState returning notice only when a gated folder exists; only the last
        // component of the protected root is named.
        m_noticeText->setText(QStringLiteral("O OVIX só lista ") + ExplorerNames::shown(QFileInfo(*folder).fileName())
                              + QStringLiteral(" quando você pedir."));
        break;
    case ExplorerRules::ContentState::error:
        m_deniedBlock->setVisible(m_directory->privacyDenied());
        m_failedBlock->setVisible(!m_directory->privacyDenied());
        m_errorText->setText(m_directory->error().value_or(QString()));
        m_errorUp->setVisible(ExplorerNavigation::parent(root).has_value());
        break;
    case ExplorerRules::ContentState::empty:
        m_emptyText->setText(ExplorerRules::emptyDescription(ExplorerHiddenFiles::shared().shown()));
        break;
    case ExplorerRules::ContentState::loading:
    case ExplorerRules::ContentState::tree:
        break;
    }
    m_state = state;
    // The index is the enum value, matching the order the pages were added in buildContent.
    m_content->setCurrentIndex(int(state));
}

void FileExplorerView::reconcileLoad()
{
    // Only these three inputs call for a new read; other changes just redraw.
    const LoadKey key{m_tab.explorerRoot(), gated(), ExplorerHiddenFiles::shared().shown()};
    // An unchanged key starts no read, so the frequent presents cost nothing here.
    if (m_loadKey == key)
        return;
    m_loadKey = key;
    // The old read is cancelled and a new source gives this read its own token, so a later key
    // change cancels only it.
    m_load.cancel();
    m_load = CancellationSource();
    // A closed folder is never read; the loader keeps what it held.
    if (key.gated)
        return;
    // Unlike refresh(), this passes false and the token, so a newer key cancels the read.
    auto done = m_directory->load(key.root, key.showHidden, false, m_load.token());
}

void FileExplorerView::setFolderTitle()
{
    const QString name = ExplorerNames::shown(ExplorerNavigation::displayName(m_tab.explorerRoot()));
    // Example: a 100-pixel button leaves 92 pixels, and a wider name keeps its start and end
    // around an ellipsis; a button narrower than 8 pixels leaves 0.
    const int room = std::max(0, m_folderButton->width() - 8);
    m_folderButton->setText(m_folderButton->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
}

void FileExplorerView::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    // A new width changes how much of the name fits.
    setFolderTitle();
}

void FileExplorerView::hideEvent(QHideEvent *event)
{
    ThemedView::hideEvent(event);
    // Marks the panel so that its next show lists the folder again.
    m_outOfSight = true;
}

void FileExplorerView::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    // When there was no hide since the last show, only a presentation deferred while hidden is
    // run.
    if (!std::exchange(m_outOfSight, false)) {
        if (m_presentWhenShown)
            present();
        return;
    }
    // Listed afresh, as a panel that comes on screen is: nothing read
    // before it went out of sight shows as the folder now.
    m_load.cancel();
    // Resetting the key makes reconcileLoad see a change and start a read; clearing the loader
    // keeps the old listing from showing in the meantime.
    m_loadKey.reset();
    m_directory->clear();
    present();
}

void FileExplorerView::restyle()
{
    const ThemeTokens theme = tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(theme.chrome));
    palette.setColor(QPalette::Base, toQColor(theme.chrome));
    palette.setColor(QPalette::WindowText, toQColor(theme.textPrimary));
    palette.setColor(QPalette::Text, toQColor(theme.textPrimary));
    palette.setColor(QPalette::ButtonText, toQColor(theme.textPrimary));
    setPalette(palette);
    // The panel paints its own chrome colour behind its children.
    setAutoFillBackground(true);
    const QColor secondary = toQColor(theme.textSecondary);
    const QColor primary = toQColor(theme.textPrimary);
    setTextColor(m_title, secondary);
    for (QLabel *note : {m_noticeText, m_noticeFullAccess, m_deniedText, m_errorText, m_emptyText, m_hint, m_loadingText})
        setTextColor(note, secondary);
    setTextColor(m_desktopNote, toQColor(theme.danger));
    // buttonIcon gives each symbol a disabled form that looks dimmed in every theme.
    const std::pair<QToolButton *, const char *> buttons[] = {
        {m_refresh, "arrow.clockwise"}, {m_choose, "folder.badge.plus"}, {m_back, "chevron.left"},
        {m_forward, "chevron.right"},   {m_up, "arrow.up"},              {m_terminalFolder, "location"},
        {m_changeDirectory, "terminal"}};
    for (const auto &[button, symbol] : buttons)
        button->setIcon(ExplorerWidgets::buttonIcon(QString::fromLatin1(symbol), primary, secondary, 14));
    // Cast back to the symbol view it was created as, to recolour it with the accent.
    static_cast<AssistantSymbolView *>(m_folderIcon)->set(QStringLiteral("folder.fill"), 14, toQColor(theme.accent));
    m_emptySymbol->set(QStringLiteral("folder"), 32, secondary);
    // Callout symbols are found by their object name, and each keeps its own symbol while taking
    // the new colour.
    for (auto *symbol : findChildren<AssistantSymbolView *>(QStringLiteral("calloutSymbol")))
        symbol->set(symbol->name(), kCalloutPixels + 1, primary);
    // The scroll knob's colour follows the chrome colour.
    OverlayScrollerKeeper::keeper(*m_tree).apply(OverlayScrollerKeeper::knobFor(theme.chrome));
    // The viewport is repainted so the rows pick up the new colours.
    m_tree->viewport()->update();
}

} // namespace ovix
