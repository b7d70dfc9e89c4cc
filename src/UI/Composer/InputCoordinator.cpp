#include "UI/Composer/InputCoordinator.h"

#include "Support/MainThread.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>

#include <memory>

namespace ovix {

namespace {

// A key event cannot be copied or kept past its delivery: what makes it up is
// kept instead and the event is built again for the editor.
struct RecordedKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat;
    quint16 count;
    quint32 nativeScanCode;
    quint32 nativeVirtualKey;
    quint32 nativeModifiers;

    static RecordedKey of(const QKeyEvent &event)
    {
        return {event.key(),
                event.modifiers(),
                event.text(),
                event.isAutoRepeat(),
                quint16(event.count()),
                event.nativeScanCode(),
                event.nativeVirtualKey(),
                event.nativeModifiers()};
    }

    void sendTo(QWidget &target) const
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, nativeScanCode, nativeVirtualKey, nativeModifiers, text,
                        autoRepeat, count);
        QApplication::sendEvent(&target, &event);
    }
};

// The pasted data outlives the paste only as a copy: the clipboard's own
// object changes under it.
std::shared_ptr<QMimeData> copyOf(const QMimeData &data)
{
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

// The editor's own mime-data insertion, reached as its paste command reaches
// it, so that a subclass's paste rules apply.
struct PasteAccess : QPlainTextEdit {
    using QPlainTextEdit::insertFromMimeData;
};

void insertMimeData(QPlainTextEdit &editor, const QMimeData &data)
{
    void (QPlainTextEdit::*insert)(const QMimeData *) = &PasteAccess::insertFromMimeData;
    (editor.*insert)(&data);
    editor.ensureCursorVisible();
}

} // namespace

InputCoordinator::InputCoordinator(QObject *parent) : QObject(parent), pasteInto(&insertMimeData)
{
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, &InputCoordinator::focusMoved);
}

InputCoordinator::~InputCoordinator()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

InputCoordinator::Owner InputCoordinator::decide(const OwnerSignals &s)
{
    if (s.mode == ComposerMode::assistant)
        return s.keyboardInTerminalForAgent ? Owner::terminal(s.tabID) : Owner::composer(s.assistantDocumentID);
    if (!s.isRunning)
        return Owner::none();
    if (s.inputMode.isProgram())
        return Owner::terminal(s.tabID);
    return Owner::composer(s.terminalDocumentID);
}

InputCoordinator::Owner InputCoordinator::ownerFor(const TerminalTab &tab) const
{
    const TerminalSession &session = tab.session();
    return decide({tab.mode(), session.isRunning(), session.inputMode(), tab.keyboardInTerminalForAgent(), tab.id(),
                   tab.terminalComposer().id(), tab.assistantComposer().id()});
}

void InputCoordinator::setOwner(const Owner &owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    emit ownerChanged();
}

ComposerSession &InputCoordinator::currentDocument(const TerminalTab &tab) const
{
    return tab.mode() == ComposerMode::assistant ? tab.assistantComposer() : tab.terminalComposer();
}

QPlainTextEdit *InputCoordinator::currentEditor(const TerminalTab &tab) const
{
    return editorFor ? editorFor(currentDocument(tab)) : nullptr;
}

void InputCoordinator::reconcile(TerminalTab *tab, bool transition, bool automatic)
{
    const Owner next = tab ? ownerFor(*tab) : Owner::none();
    const QUuid servedID = m_tab ? m_tab->id() : QUuid();
    const QUuid tabID = tab ? tab->id() : QUuid();
    bool focus = transition;
    if (next != m_owner || servedID != tabID) {
        m_redirected.clear();
        focus = true;
    }
    m_tab = tab;
    setOwner(next);
    if (tab)
        installHooks(*tab);
    if (focus)
        requestFocus(automatic);
}

void InputCoordinator::installHooks(TerminalTab &tab)
{
    QPointer<InputCoordinator> self(this);
    QPointer<TerminalTab> weakTab(&tab);
    // Each hook hands its input on as an action on the editor, run when the
    // editor has the focus.
    auto route = [self, weakTab](EditorAction action) {
        return self && weakTab && self->redirect(*weakTab, std::move(action));
    };

    engine::HostInputHandlers handlers;
    handlers.key = [route](QKeyEvent *event) {
        const RecordedKey key = RecordedKey::of(*event);
        return route([key](QPlainTextEdit &editor) { key.sendTo(editor); });
    };
    handlers.text = [route](const QString &text) {
        // A commit replaces the editor's selection as it stands when it runs.
        route([text](QPlainTextEdit &editor) {
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(&editor, &event);
        });
    };
    handlers.markedText = [route](const engine::MarkedText &marked) {
        route([marked](QPlainTextEdit &editor) {
            QInputMethodEvent event(marked.text, marked.attributes);
            if (marked.replacementLength != 0 || marked.replacementStart != 0)
                event.setCommitString({}, marked.replacementStart, marked.replacementLength);
            QApplication::sendEvent(&editor, &event);
        });
    };
    handlers.paste = [route, self](const QMimeData *data) {
        if (!data)
            return;
        std::shared_ptr<QMimeData> copy = copyOf(*data);
        route([copy, self](QPlainTextEdit &editor) {
            if (self && self->pasteInto)
                self->pasteInto(editor, *copy);
        });
    };

    TerminalSession &session = tab.session();
    OVIXTerminalView *view = session.terminalView();
    if (view) {
        view->setHostInputHandlers(std::move(handlers));
        view->onUserMouseDown = [self, weakTab] {
            if (self && weakTab && self->m_tab == weakTab)
                self->focusTerminal(*weakTab);
        };
    }
    const QUuid tabID = tab.id();
    session.onSurfaceMounted = [self, tabID] {
        if (self)
            self->surfaceDidMount(tabID);
    };
}

bool InputCoordinator::redirect(TerminalTab &from, EditorAction action)
{
    if (m_tab != &from)
        return false;
    const Owner wanted = ownerFor(from);
    if (!wanted.isComposer())
        return false; // the terminal's own input; the engine delivers it
    if (m_owner != wanted)
        reconcile(&from, true, false);
    const bool queued = int(m_redirected.size()) < kMaxRedirected;
    if (queued)
        m_redirected.push_back(std::move(action));
    requestFocus(false);
    // A dropped action is still taken: the key must not reach the program.
    return true;
}

void InputCoordinator::requestFocus(bool automatic)
{
    if (!automatic)
        m_pendingFocusIsAutomatic = false;
    else if (!m_pendingFocus)
        m_pendingFocusIsAutomatic = true;
    m_pendingFocus = m_owner.kind() != Owner::Kind::none || restingView();
    applyPendingFocus();
}

void InputCoordinator::applyPendingFocus()
{
    if (!m_pendingFocus || !m_window || !m_window->isActiveWindow() || !m_tab)
        return;
    TerminalTab &tab = *m_tab;
    QWidget *terminalView = tab.session().terminalView();
    QPlainTextEdit *editor = currentEditor(tab);
    QWidget *target = ownerView();
    // Not shown in the attached window yet: its mounting or the window's
    // activation tries again.
    if (!target)
        return;

    if (m_pendingFocusIsAutomatic) {
        QWidget *focused = m_window->focusWidget();
        // Only a view that takes typing counts as the user's work: a button
        // or the tab strip holds the focus only because Qt moved it there
        // when the focused view went away.
        if (focused && focused != m_window && focused->testAttribute(Qt::WA_InputMethodEnabled)) {
            const auto holdsTabView = [focused](QWidget *view) {
                return view && (focused == view || focused->isAncestorOf(view));
            };
            if (!holdsTabView(terminalView) && !holdsTabView(editor)) {
                // The user works in another view: the request is given up.
                m_pendingFocus = false;
                return;
            }
        }
    }
    if (!target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
    // Only the focus really moving clears the request; a refusing target (a
    // disabled editor) keeps it waiting.
    if (!target->hasFocus())
        return;
    m_pendingFocus = false;
    deliverRedirected();
}

void InputCoordinator::focusMoved(QWidget *old)
{
    // The owner's view lost the focus because it went away for a moment
    // (disabled while the bar waits, hidden during a swap) and Qt passed it
    // on: the view takes it back once it returns.
    if (!old || m_pendingFocus || (old->isEnabled() && old->isVisible()) || old != ownerView(false))
        return;
    m_pendingFocus = true;
    m_pendingFocusIsAutomatic = true;
}

QWidget *InputCoordinator::ownerView(bool shown) const
{
    if (!m_tab || !m_window)
        return nullptr;
    const TerminalTab &tab = *m_tab;
    QWidget *view = nullptr;
    switch (m_owner.kind()) {
    case Owner::Kind::none:
        view = restingView();
        break;
    case Owner::Kind::terminal:
        if (m_owner.id() == tab.id())
            view = tab.session().terminalView();
        break;
    case Owner::Kind::composer:
        if (m_owner.id() == currentDocument(tab).id())
            view = currentEditor(tab);
        break;
    }
    if (!shown)
        return view;
    return view && view->isVisible() && view->window() == m_window ? view : nullptr;
}

QWidget *InputCoordinator::restingView() const
{
    if (!m_tab || m_owner.kind() != Owner::Kind::none || !restingViewFor)
        return nullptr;
    return restingViewFor(*m_tab);
}

bool InputCoordinator::forwardUnusedKey(const QKeyEvent &key)
{
    // Keys reach the window itself only when the widget that had the focus
    // (a button, the tab strip) had no use for them: they are typing meant
    // for the keyboard's owner. A text field that passes a key on (Return in
    // a search or rename field) means it for the window, never for the bar.
    QWidget *target = ownerView();
    QWidget *focused = QApplication::focusWidget();
    if (!target || key.text().isEmpty()
        || (focused
            && (focused == target || target->isAncestorOf(focused)
                || focused->testAttribute(Qt::WA_InputMethodEnabled))))
        return false;
    requestFocus(false);
    if (!target->hasFocus())
        return false;
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                   key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void InputCoordinator::deliverRedirected()
{
    if (!m_tab || m_redirected.empty())
        return;
    const TerminalTab &tab = *m_tab;
    if (m_owner != Owner::composer(currentDocument(tab).id()))
        return;
    QPointer<QPlainTextEdit> editor = currentEditor(tab);
    if (!editor)
        return;
    std::vector<EditorAction> actions;
    actions.swap(m_redirected);
    for (const EditorAction &action : actions) {
        if (!editor)
            break;
        action(*editor);
    }
}

void InputCoordinator::attach(QWidget *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    applyPendingFocus();
}

bool InputCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        // After the activation has settled the focus it restores.
        QPointer<InputCoordinator> self(this);
        postTo(this, [self] {
            if (self)
                self->applyPendingFocus();
        });
    }
    if (watched == m_window && event->type() == QEvent::KeyPress
        && forwardUnusedKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

void InputCoordinator::surfaceDidMount(const QUuid &tabID)
{
    if (m_tab && m_tab->id() == tabID)
        applyPendingFocus();
}

void InputCoordinator::focusTerminal(TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::assistant && !tab.agentCommand())
        return;
    tab.session().focusTerminalByUser();
    reconcile(&tab, true, false);
}

void InputCoordinator::returnToComposer(TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::assistant && !tab.agentCommand())
        return;
    if (tab.session().userFocusedTerminal())
        tab.session().updateInputMode(true);
    reconcile(&tab, true, false);
}

namespace {

bool userTurnedToTerminal(const TerminalTab &tab)
{
    return tab.keyboardInTerminalForAgent()
           || (tab.mode() == ComposerMode::terminal
               && tab.session().inputMode()
                      == TerminalInputMode::program(TerminalInputMode::ProgramReason::userFocusedTerminal));
}

} // namespace

void InputCoordinator::composerClicked(const QUuid &tabID)
{
    if (!m_tab || m_tab->id() != tabID || m_owner != Owner::terminal(tabID))
        return;
    if (userTurnedToTerminal(*m_tab))
        returnToComposer(*m_tab);
    else
        requestFocus(false); // the program keeps the keys; its view gets the focus back
}

void InputCoordinator::focusInput()
{
    if (m_tab && userTurnedToTerminal(*m_tab))
        returnToComposer(*m_tab);
    else
        requestFocus(false);
}

void InputCoordinator::toggleKeyboardOwner(TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::terminal) {
        const TerminalInputMode mode = tab.session().inputMode();
        if (mode.isComposer()) {
            focusTerminal(tab);
            return;
        }
        if (mode == TerminalInputMode::program(TerminalInputMode::ProgramReason::userFocusedTerminal)) {
            returnToComposer(tab);
            return;
        }
    }
    requestFocus(false);
}

} // namespace ovix
