#pragma once

#include "Support/Cancellation.h"
#include "UI/Composer/ThemedView.h"
#include "UI/Explorer/ExplorerRowActions.h"
#include "UI/Explorer/ExplorerRules.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ovix {

class AssistantSymbolView;
class ExplorerDirectory;
class ExplorerTree;
class ExplorerTreeModel;
class FilePreviewView;
class TerminalTab;

// Whether the application may read the user's protected folders without
// asking, and where the user grants it. Until the permissions model is
// wired in, nothing is supplied and access reads as granted.
struct ExplorerAccess {
    std::function<bool()> granted;
    // Shows `folder` where the user can let it be read (the file manager);
    // false when nothing took it.
    std::function<bool(const QString &folder)> open;
    // Whether anything can take `open` now; its buttons show only then.
    std::function<bool()> canOpen;
    QString openTitle = QStringLiteral("Abrir no gerenciador de arquivos");

    bool isGranted() const { return !granted || granted(); }
};

// What the window hands the local explorer panel; everything the panel
// does outside the tab's explorer state leaves through these.
struct FileExplorerInputs {
    ExplorerAccess access;
    // Records a protected folder as allowed in the tab (by default straight
    // into the tab).
    std::function<void(const QString &folder)> approve;
    std::function<void()> chooseDirectory;
    std::function<void(const QString &folder)> changeDirectory;
    std::function<void(const QUrl &item)> insertPath;
    std::function<void(const QString &name, const QString &content)> attachContext;
    // The user's home folder for the protected-folder rule.
    QString home;
};

// The side panel "ARQUIVOS LOCAIS" of one tab: its folder as a read-only
// tree, the navigation through the tab's explorer history, the gate of the
// protected folders, the shell's change of folder and the preview sheet.
// The tab's explorer state is the only thing it changes itself. One panel
// belongs to one tab: another tab gets another panel, with a fresh loader
// and no open preview.
//
// Main thread; folder reads run in the loaders' workers.
class FileExplorerView final : public ThemedView
{
    Q_OBJECT

public:
    FileExplorerView(TerminalTab &tab, FileExplorerInputs inputs, QWidget *parent = nullptr);
    ~FileExplorerView() override;

    TerminalTab &tab() const { return m_tab; }
    ExplorerDirectory &directory() const { return *m_directory; }
    ExplorerTree &tree() const { return *m_tree; }
    FilePreviewView *preview() const;
    std::optional<QUrl> selectedFile() const;

    // Derived afresh on every call.
    std::optional<QString> gatedFolder() const; // the closed folder holding the root
    bool gated() const { return gatedFolder().has_value(); }
    bool awayFromShell() const;
    bool atPrompt() const;
    bool needsApproval(const QString &folder) const;
    ExplorerRowActions rowActions() const;
    // The content shown now.
    ExplorerRules::ContentState contentState() const { return m_state; }

    // Reads the root again, even when loaded.
    void refresh();
    // Opens the preview sheet for `file` (kept when it shows that file).
    void showPreview(const QUrl &file);
    // The permission status changed.
    void accessChanged();
    // The folder menu as it is built when opened.
    QMenu *folderMenu() const { return m_folderMenu; }
    void fillFolderMenu();
    // Hands `item` to the desktop; when that fails, the footer says why.
    void handToDesktop(ExplorerRules::DesktopRequest request, const QUrl &item);
    // The footer's last failure of the desktop, empty when none shows.
    QString desktopNote() const;
    // The access opener's buttons: shows `folder` where reading is granted,
    // or says in the footer that nothing could.
    void openForAccess(const QString &folder);

protected:
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showDesktopNote(const QString &text);
    void buildHeader();
    void buildNavigation();
    void buildContent();
    void buildFooter();
    void present();
    void presentOnce();
    void presentContent();
    void reconcileLoad();
    void setFolderTitle();

    TerminalTab &m_tab;
    FileExplorerInputs m_inputs;
    ExplorerDirectory *m_directory = nullptr;
    ExplorerTreeModel *m_model = nullptr;

    struct LoadKey {
        QString root;
        bool gated = false;
        bool showHidden = false;
        friend bool operator==(const LoadKey &, const LoadKey &) = default;
    };
    std::optional<LoadKey> m_loadKey;
    CancellationSource m_load;
    // Out of sight since it last listed: what it read may be gone.
    bool m_outOfSight = false;
    bool m_presentWhenShown = false;
    bool m_presenting = false;
    bool m_presentAgain = false;
    ExplorerRules::ContentState m_state = ExplorerRules::ContentState::loading;

    QPointer<FilePreviewView> m_preview;

    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_choose = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_up = nullptr;
    QWidget *m_folderIcon = nullptr;
    QToolButton *m_folderButton = nullptr;
    QMenu *m_folderMenu = nullptr;
    QToolButton *m_terminalFolder = nullptr;
    QToolButton *m_changeDirectory = nullptr;

    QStackedWidget *m_content = nullptr;
    QLabel *m_noticeText = nullptr;
    QLabel *m_noticeFullAccess = nullptr;
    QLabel *m_loadingText = nullptr;
    QLabel *m_deniedText = nullptr;
    AssistantSymbolView *m_emptySymbol = nullptr;
    QPushButton *m_noticeOpen = nullptr;
    QWidget *m_deniedBlock = nullptr;
    QWidget *m_failedBlock = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_errorOpen = nullptr;
    QPushButton *m_errorUp = nullptr;
    QLabel *m_emptyText = nullptr;
    ExplorerTree *m_tree = nullptr;

    QCheckBox *m_hiddenFiles = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_desktopNote = nullptr;
    // The folder shown when the note was written; it goes with it.
    QString m_desktopNoteRoot;
};

} // namespace ovix
