#pragma once

#include "Models/ComposerMode.h"
#include "Terminal/TerminalInputMode.h"
#include "Workspace/TerminalTab.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <vector>

class QKeyEvent;
class QMimeData;
class QPlainTextEdit;
class QWidget;

namespace ovix {

class ComposerSession;

// Decides, for the selected tab of one window, whether the keyboard belongs
// to the input bar's editor or to the terminal view, moves the focus there
// when asked, and replays into the editor what reached the terminal view
// while the input bar owned the keyboard.
//
// Main thread only, one per window. Only `owner` is observed (ownerChanged
// fires on a real change); the rest changes silently. Every hook it installs
// holds the coordinator and the tab weakly and does nothing once either is
// gone.
class InputCoordinator final : public QObject
{
    Q_OBJECT

public:
    class Owner
    {
    public:
        enum class Kind : std::uint8_t { composer, terminal, none };

        // The input bar whose document has `documentID`.
        static Owner composer(const QUuid &documentID) { return {Kind::composer, documentID}; }
        // The terminal view of the tab `tabID`.
        static Owner terminal(const QUuid &tabID) { return {Kind::terminal, tabID}; }
        static Owner none() { return {Kind::none, {}}; }

        Kind kind() const { return m_kind; }
        const QUuid &id() const { return m_id; }
        bool isComposer() const { return m_kind == Kind::composer; }

        friend bool operator==(const Owner &, const Owner &) = default;

    private:
        Owner(Kind kind, const QUuid &id) : m_kind(kind), m_id(id) {}
        Kind m_kind;
        QUuid m_id;
    };

    // What the owner of a tab is decided from.
    struct OwnerSignals {
        ComposerMode mode = ComposerMode::terminal;
        bool isRunning = false;
        TerminalInputMode inputMode;
        bool keyboardInTerminalForAgent = false;
        QUuid tabID;
        QUuid terminalDocumentID;
        QUuid assistantDocumentID;
    };
    // In assistant mode the assistant's input bar, unless the user turned to
    // the terminal during an agent command; in terminal mode nobody while the
    // shell does not run, else the input bar or the program as the session's
    // input mode says.
    static Owner decide(const OwnerSignals &input);

    // More input than this waiting for the editor is dropped.
    static constexpr int kMaxRedirected = 64;

    explicit InputCoordinator(QObject *parent = nullptr);
    ~InputCoordinator() override;

    const Owner &owner() const { return m_owner; }
    // The owner `tab` calls for now; changes nothing.
    Owner ownerFor(const TerminalTab &tab) const;

    // Serves `tab` (none: no tab), recomputes the owner, reinstalls the
    // terminal view's hooks and asks for the focus when the owner or the tab
    // changed, or when `transition`; `automatic` is the kind of that request.
    void reconcile(TerminalTab *tab, bool transition, bool automatic);
    // The owner's view is to become the focus widget, now or once it can.
    // An automatic request gives way to a view outside the tab that has the
    // focus; a manual one (made for the user) always takes it.
    void requestFocus(bool automatic);
    // Attaches to the window whose activation may apply a waiting request;
    // none detaches.
    void attach(QWidget *window);
    // A view of the tab (its terminal view, its editor or its resting view)
    // entered a window, was shown again or became editable again.
    void surfaceDidMount(const QUuid &tabID);

    // The user's own moves of the keyboard.
    void focusTerminal(TerminalTab &tab);
    void returnToComposer(TerminalTab &tab);
    void composerClicked(const QUuid &tabID);
    // Menu commands.
    void focusInput();
    void toggleKeyboardOwner(TerminalTab &tab);

    TerminalTab *tab() const { return m_tab.data(); }
    QWidget *window() const { return m_window.data(); }
    bool pendingFocus() const { return m_pendingFocus; }
    bool pendingFocusIsAutomatic() const { return m_pendingFocusIsAutomatic; }
    int redirectedCount() const { return int(m_redirected.size()); }

    // The editor that shows a document, none while no input bar shows it.
    std::function<QPlainTextEdit *(const ComposerSession &)> editorFor = [](const ComposerSession &) {
        return static_cast<QPlainTextEdit *>(nullptr);
    };
    // The view that keeps the keyboard while nobody types into the tab (a
    // terminal tab whose shell has ended), so that typing reaches no other
    // control of the window; none: the focus is left where it is.
    std::function<QWidget *(const TerminalTab &)> restingViewFor;
    // Pastes into an editor as its own paste command would; the default goes
    // through the editor's mime-data insertion, overrides included.
    std::function<void(QPlainTextEdit &, const QMimeData &)> pasteInto;

signals:
    void ownerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using EditorAction = std::function<void(QPlainTextEdit &)>;

    void setOwner(const Owner &owner);
    ComposerSession &currentDocument(const TerminalTab &tab) const;
    QPlainTextEdit *currentEditor(const TerminalTab &tab) const;
    void installHooks(TerminalTab &tab);
    // True when the action waits for the editor.
    bool redirect(TerminalTab &from, EditorAction action);
    void applyPendingFocus();
    // The owner's view (for nobody, the resting view); when `shown`, only
    // while it is shown in the attached window.
    QWidget *ownerView(bool shown = true) const;
    QWidget *restingView() const;
    void focusMoved(QWidget *old);
    // Sends a key no widget of the window used to the owner's view, which
    // takes the focus; false when it is not for the owner.
    bool forwardUnusedKey(const QKeyEvent &key);
    void deliverRedirected();

    Owner m_owner = Owner::none();
    QPointer<TerminalTab> m_tab;
    QUuid m_tabID; // of the served tab, kept while it lives
    QPointer<QWidget> m_window;
    bool m_pendingFocus = false;
    bool m_pendingFocusIsAutomatic = false;
    std::vector<EditorAction> m_redirected;
};

} // namespace ovix
