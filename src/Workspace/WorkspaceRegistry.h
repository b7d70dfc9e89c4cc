#pragma once

#include "Workspace/CloseConfirmation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ovix {

class TerminalTab;
class Workspace;

// The platform's number of a top-level window: what the front-to-back order
// lists and what a drop target is found by.
using WindowNumber = qint64;

// A main window as the registry sees it. The application implements it over
// its top-level widget and keeps it in a shared_ptr for as long as the window
// exists; the registry holds it only weakly, so a window that went away reads
// as absent. Main thread.
class RegistryWindow
{
public:
    virtual ~RegistryWindow() = default;

    virtual WindowNumber number() const = 0;
    // In screen coordinates.
    virtual QRect frame() const = 0;
    virtual bool isVisible() const = 0;
    // As the close button does: the window asks first when work is at risk.
    virtual void performClose() = 0;
    // Closes without asking (a window whose last tab moved away); the
    // window's release still follows.
    virtual void closeWithoutAsking() = 0;
};

// The application-wide owner of the windows' workspaces, one per main
// window. Exactly one workspace at a time is the primary: the only one that
// writes the window state. The registry hands a workspace to each new window
// (claim), keeps tabs dragged out of a window and folder lists until a new
// window takes them, moves tabs between windows, links the workspaces to each
// other, asks before a window closes or the application quits with something
// at risk, hands the primary role over when a window goes, and shuts
// everything down.
//
// Main thread only. The registry owns every workspace and every pending tab;
// it holds the platform windows weakly. Only `primary` is observed
// (primaryChanged fires when it becomes another workspace).
class WorkspaceRegistry final : public QObject
{
    Q_OBJECT

public:
    // Makes the workspace of a window that does not get the primary; the tab,
    // when given, becomes its only tab.
    using ExtraWorkspaceFactory = std::function<std::unique_ptr<Workspace>(std::unique_ptr<TerminalTab>)>;
    // Makes the idle primary after the last window closed: tabs restored,
    // sessions not started.
    using IdlePrimaryFactory = std::function<std::unique_ptr<Workspace>()>;

    struct WindowFrame {
        WindowNumber number = 0;
        QRect frame;
        friend bool operator==(const WindowFrame &, const WindowFrame &) = default;
    };

    struct DraggedTab {
        QUuid id;
        QPointer<Workspace> source;
    };

    // The application's registry over the data folder: orphaned session
    // folders of earlier runs are swept first, then the primary restores the
    // saved window state and starts its sessions.
    static std::unique_ptr<WorkspaceRegistry> create(QObject *parent = nullptr);

    WorkspaceRegistry(std::unique_ptr<Workspace> primary, ExtraWorkspaceFactory makeExtraWorkspace,
                      IdlePrimaryFactory makeIdlePrimary, QObject *parent = nullptr);
    ~WorkspaceRegistry() override;

    Workspace &primary() const { return *m_primary; }
    bool primaryIsIdle() const { return m_primaryIsIdle; }
    // The primary first, then every window's workspace, each once. Pending
    // tabs belong to none.
    QList<Workspace *> all() const;
    bool hasOpenWindows() const { return !m_windows.empty(); }
    // The workspace a window claimed; none before its claim or after its
    // release.
    Workspace *workspace(const QUuid &window) const;

    // --- windows coming ---
    // The window's workspace, made or handed over the first time it is asked.
    Workspace &claim(const QUuid &window);
    // The frame the window is to take once, asked for when its tab was
    // dragged out.
    std::optional<QRect> takePlacement(const QUuid &window);
    void attach(const QUuid &window, std::weak_ptr<RegistryWindow> platformWindow);
    // One list per window to open; each new window's claim takes the oldest.
    void queueWindow(const QStringList &folders);
    int queuedFolderWindows() const { return int(m_pendingFolders.size()); }
    int pendingTabCount() const { return int(m_pendingTabs.size()); }

    // --- which window is where ---
    // The key window's workspace, else the main window's, else the front
    // visible window's.
    Workspace *frontWorkspace() const;
    std::shared_ptr<RegistryWindow> window(const Workspace &workspace) const;
    Workspace *workspaceForNumber(WindowNumber number) const;
    // The visible registered windows, front to back.
    QList<WindowFrame> windowFrames() const;
    // Stable: numbers missing from `order` come last, in their given order.
    static QList<WindowFrame> frontmostFirst(QList<WindowFrame> frames, const QList<WindowNumber> &order);

    // --- moving tabs ---
    void beginDrag(const QUuid &tabID, Workspace &source);
    void endDrag() { m_draggedTab.reset(); }
    const std::optional<DraggedTab> &draggedTab() const { return m_draggedTab; }
    // Into another window (at the end without an index), or within one. A
    // window left without tabs closes without asking after this event.
    bool moveTab(const QUuid &tabID, Workspace &source, Workspace &target, std::optional<int> index = std::nullopt);
    // Keeps the tab, session running, for the next new window; never a
    // window's last tab.
    bool detachForNewWindow(const QUuid &tabID, Workspace &source, std::optional<QRect> frame = std::nullopt);

    // --- windows going and quitting ---
    // True when the window may close; `ask` is called only when something
    // would be lost, and again only when closing would lose more than was
    // agreed to while it asked (a window came or went, a tab moved in).
    bool shouldClose(const QUuid &window, const CloseConfirmation::Ask &ask);
    // After the window closed: its sessions end and, when it held the
    // primary, another window's workspace or an idle primary takes the role.
    void release(const QUuid &window);
    // None when quitting loses nothing.
    std::optional<CloseConfirmation> quitConfirmation() const;
    // Once, as the application terminates.
    void shutdown();

    // --- links the application fills ---
    // The application's window numbers, front to back.
    std::function<QList<WindowNumber>()> windowOrder;
    std::function<std::optional<WindowNumber>()> keyWindow;
    std::function<std::optional<WindowNumber>()> mainWindow;
    // Asks the window to close as its close button would, after this event.
    std::function<void(const QUuid &window)> closeWindow;

signals:
    void primaryChanged();

private:
    struct PendingTab {
        std::unique_ptr<TerminalTab> tab;
        std::optional<QRect> frame;
    };

    // What closing a window would ask now, and what it would lose.
    struct CloseQuestion {
        CloseConfirmation confirmation;
        // Per tab, so that one running command arriving as another ends is
        // still more than was agreed to.
        QSet<QUuid> activeTabs;
        QSet<QUuid> conversationTabs;
        int images = 0;
        // Its tabs and drafts are not kept for the next start.
        bool windowLost = false;
        // Loses nothing the user did not agree to lose with `agreed`.
        bool within(const CloseQuestion &agreed) const;
    };
    // None when nothing is at risk.
    std::optional<CloseQuestion> closeQuestion(const Workspace &closing) const;

    void wire(Workspace &workspace);
    Workspace *store(std::unique_ptr<Workspace> workspace);
    void setPrimary(Workspace &workspace);
    std::optional<QUuid> windowID(const Workspace &workspace) const;
    std::weak_ptr<RegistryWindow> platformWindow(const QUuid &window) const;
    bool holdsPrimary() const;
    // Destroyed after the current event: the closed window's views may
    // still reach it until then.
    void dispose(Workspace &workspace);

    Workspace *m_primary = nullptr;
    std::vector<std::unique_ptr<Workspace>> m_workspaces;
    std::vector<std::unique_ptr<Workspace>> m_released;
    std::vector<std::pair<QUuid, Workspace *>> m_windows; // in claim order
    ExtraWorkspaceFactory m_makeExtraWorkspace;
    std::vector<PendingTab> m_pendingTabs;                // oldest first
    QList<QStringList> m_pendingFolders;                  // oldest first
    QHash<QUuid, QRect> m_placements;
    std::vector<std::pair<QUuid, std::weak_ptr<RegistryWindow>>> m_platformWindows; // in attach order
    std::optional<DraggedTab> m_draggedTab;
    IdlePrimaryFactory m_makeIdlePrimary;
    bool m_primaryIsIdle = false;
};

} // namespace ovix
