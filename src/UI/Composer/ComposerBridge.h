#pragma once

#include "UI/Composer/ComposerActions.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace ovix {

class ComposerContainerView;
class ComposerTextView;

// Carries a tab's actions into its input bar's editor. The closures it
// installs call whatever actions the bridge holds when a key is pressed, so a
// view update that only brings new closures reinstalls nothing; it reinstalls
// when the editor is another object, or when an optional action appears or
// goes (the editor reads their presence to decide what a key does).
// Main thread only; owned by the view that shows the editor.
class ComposerBridge final : public QObject
{
    Q_OBJECT

public:
    // Which optional actions are present.
    struct Shape {
        bool sendControl = false;
        bool interrupt = false;
        bool sendEOF = false;
        bool pasteImageToTerminal = false;
        bool submitNow = false;
        bool answerCommand = false;

        static Shape of(const ComposerActions &actions);
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    explicit ComposerBridge(ComposerActions actions = {}, QObject *parent = nullptr);

    const ComposerActions &actions() const { return m_actions; }
    // How many times callbacks were installed into an editor.
    int installations() const { return m_installations; }

    // Takes `actions` as the current ones, installs into `editor` when
    // needed, and has `container` (when given and new) report its showing
    // through the current `didMount`.
    void update(const ComposerActions &actions, ComposerTextView &editor, ComposerContainerView *container);

private:
    void install(ComposerTextView &editor, const Shape &shape);

    ComposerActions m_actions;
    int m_installations = 0;
    QPointer<ComposerTextView> m_installedEditor;
    std::optional<Shape> m_installedShape;
    QPointer<ComposerContainerView> m_mountedContainer;
};

} // namespace ovix
