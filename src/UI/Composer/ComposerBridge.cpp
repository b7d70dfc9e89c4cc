/*
 * Puts closures into an input bar's editor that look up the bridge's current actions only when
 * called, so new actions need no reinstall. update stores the actions first, then compares a
 * Shape, one flag per optional action, with the installed one. When they differ, or the editor is
 * another object, install replaces every editor callback and counts the installation. The closures
 * hold a QPointer to the bridge, so once it is destroyed they do nothing or answer false.
 */
#include "UI/Composer/ComposerBridge.h"

#include "UI/Composer/ComposerTextView.h"
#include "UI/Composer/NativeComposer.h"

#include <utility>

namespace ovix {

namespace {

// A closure that calls the bridge's current action `Member`, copied first so
// that an action that ends the bridge does not run from freed memory.
template <auto Member, class... Args>
auto callingCurrent(QPointer<ComposerBridge> bridge)
{
    return [bridge](Args... args) {
        // A destroyed bridge makes the closure a no-op.
        if (!bridge)
            return;
        const auto action = bridge->actions().*Member;
        if (action)
            action(std::forward<Args>(args)...);
    };
}

// The answering form of callingCurrent, for actions that report whether they took the key; a gone
// bridge or an empty action answers false.
template <auto Member, class... Args>
auto answeringCurrent(QPointer<ComposerBridge> bridge)
{
    return [bridge](Args... args) -> bool {
        if (!bridge)
            return false;
        const auto action = bridge->actions().*Member;
        return action ? action(std::forward<Args>(args)...) : false;
    };
}

} // namespace

ComposerBridge::Shape ComposerBridge::Shape::of(const ComposerActions &actions)
{
    // The flags are listed in the struct's declaration order, which aggregate initialisation
    // requires.
    return {bool(actions.sendControl), bool(actions.interrupt),  bool(actions.sendEOF),
            bool(actions.pasteImageToTerminal), bool(actions.submitNow), bool(actions.answerCommand)};
}

ComposerBridge::ComposerBridge(ComposerActions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions))
{
}

void ComposerBridge::update(const ComposerActions &actions, ComposerTextView &editor,
                            ComposerContainerView *container)
{
    m_actions = actions;
    const Shape shape = Shape::of(m_actions);
    // Reinstalls on the first update, when the editor is another object (or was destroyed, which
    // nulls the QPointer), or when an optional action appeared or vanished. Swapping closures
    // alone reinstalls nothing, since the installed ones read m_actions when called.
    if (!m_installedShape || m_installedEditor.data() != &editor || *m_installedShape != shape)
        install(editor, shape);
    // didMount is set once for each new container and, like the editor's closures, reads the
    // current action only when the container reports its showing.
    if (container && container != m_mountedContainer) {
        m_mountedContainer = container;
        container->didMount = callingCurrent<&ComposerActions::didMount>(QPointer<ComposerBridge>(this));
    }
}

void ComposerBridge::install(ComposerTextView &editor, const Shape &shape)
{
    m_installedEditor = &editor;
    m_installedShape = shape;
    ++m_installations;
    const QPointer<ComposerBridge> self(this);
    using A = ComposerActions;
    editor.submit = callingCurrent<&A::submit>(self);
    // An absent optional action is installed as an empty function so the editor can see it is
    // absent. Required actions always get a closure, which does nothing while the current action
    // is empty.
    editor.submitNow = shape.submitNow ? callingCurrent<&A::submitNow>(self) : std::function<void()>();
    editor.answerCommand = shape.answerCommand ? answeringCurrent<&A::answerCommand>(self) : std::function<bool()>();
    editor.acceptSuggestion = callingCurrent<&A::acceptSuggestion>(self);
    editor.previousHistory = callingCurrent<&A::previousHistory>(self);
    editor.nextHistory = callingCurrent<&A::nextHistory>(self);
    editor.sendControl = shape.sendControl ? answeringCurrent<&A::sendControl, std::uint8_t>(self)
                                           : std::function<bool(std::uint8_t)>();
    editor.interrupt = shape.interrupt ? callingCurrent<&A::interrupt>(self) : std::function<void()>();
    editor.sendEOF = shape.sendEOF ? callingCurrent<&A::sendEOF>(self) : std::function<void()>();
    editor.attachImage = callingCurrent<&A::attachImage, const ImageAttachment &>(self);
    editor.pasteImageToTerminal =
        shape.pasteImageToTerminal ? callingCurrent<&A::pasteImageToTerminal>(self) : std::function<void()>();
    editor.reportError = callingCurrent<&A::reportError, const QString &>(self);
    editor.userMouseDown = callingCurrent<&A::userMouseDown>(self);
}

} // namespace ovix
