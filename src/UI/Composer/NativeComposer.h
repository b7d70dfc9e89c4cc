#pragma once

#include "UI/Composer/ComposerActions.h"
#include "Workspace/ComposerSession.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace ovix {

class ComposerBridge;

// The view that hosts an input bar's editor. The document owns the editor
// and outlives every host, so a host never takes it down: it lets the editor
// go when it is destroyed, and lets go of it only while it still holds it
// (another host may have taken it meanwhile). It reports each showing in a
// window through `didMount`, and has the document measure its text again
// after every resize, once the new width has taken effect.
// Main thread only.
class ComposerContainerView : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerContainerView(QWidget *parent = nullptr);
    ~ComposerContainerView() override;

    std::function<void()> didMount;

    QWidget *hosted() const { return m_hosted; }
    ComposerSession *document() const { return m_document; }
    void setDocument(ComposerSession *document) { m_document = document; }
    // Takes `editor` from wherever it is and fills this view with it.
    void host(QWidget *editor);
    // Lets the hosted editor go when it is still here; forgets it always.
    void detach();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_hosted;
    QPointer<ComposerSession> m_document;
};

// The input bar as the tab view places it: hosts a document's editor and
// brings the editor up to date with the view's values and actions on every
// configure(), doing work only where something changed. A closed document is
// shown as nothing.
class NativeComposer final : public ComposerContainerView
{
    Q_OBJECT

public:
    struct Properties {
        double fontSize = 16; // logical pixels
        bool acceptsInput = true;
        QString suggestedCommand;
        bool arrowsBrowseHistory = false;
    };

    explicit NativeComposer(QWidget *parent = nullptr);

    // `actions.userMouseDown` and `actions.didMount` are where the window's
    // keyboard owner hears of a click in the editor and of its showing.
    void configure(ComposerSession &document, const Properties &properties, const ComposerActions &actions);
    ComposerBridge &bridge() const { return *m_bridge; }

private:
    ComposerBridge *m_bridge;
};

} // namespace ovix
