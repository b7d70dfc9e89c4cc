/*
 * Hosts a document-owned editor widget inside a container view and keeps it filling the view.
 * NativeComposer::configure pushes the view's values onto the editor: font size, editability,
 * suggested command and history arrows. It then passes the actions to the bridge, records the
 * document and hosts the editor. Measuring the text is always queued, after a resize or a real
 * font change, so it runs once the new geometry or font has taken effect.
 */
#include "UI/Composer/NativeComposer.h"

#include "UI/Composer/ComposerBridge.h"
#include "UI/Composer/ComposerTextView.h"
#include "Workspace/ComposerSession.h"

#include <QMetaObject>
#include <QShowEvent>

namespace ovix {

ComposerContainerView::ComposerContainerView(QWidget *parent)
    : QWidget(parent)
{
}

ComposerContainerView::~ComposerContainerView()
{
    // The editor belongs to its document: it must not go down with us.
    detach();
}

void ComposerContainerView::host(QWidget *editor)
{
    // Hosting the editor that is already here does nothing, so repeated configure() calls neither
    // hide nor reshow it; a null editor leaves the current one in place.
    if (!editor || (m_hosted == editor && editor->parentWidget() == this))
        return;
    // At most one editor is hosted: any earlier one is let go before this one is taken.
    detach();
    editor->setParent(this);
    editor->setGeometry(rect());
    editor->show();
    m_hosted = editor;
}

void ComposerContainerView::detach()
{
    // The parent check keeps a host from hiding or unparenting an editor that another host has
    // since taken; m_hosted also reads null once the editor is destroyed.
    if (m_hosted && m_hosted->parentWidget() == this) {
        m_hosted->hide();
        m_hosted->setParent(nullptr);
    }
    m_hosted = nullptr;
}

void ComposerContainerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restored window, so only a show
    // made by the program counts as a mount.
    if (event->spontaneous())
        return;
    // The callback is copied first, so the call still runs as it was even if didMount is
    // reassigned while it runs.
    if (const std::function<void()> mounted = didMount)
        mounted();
}

void ComposerContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_hosted && m_hosted->parentWidget() == this)
        m_hosted->setGeometry(rect());
    if (ComposerSession *document = m_document)
        QMetaObject::invokeMethod(document, &ComposerSession::measure, Qt::QueuedConnection);
}

NativeComposer::NativeComposer(QWidget *parent)
    : ComposerContainerView(parent), m_bridge(new ComposerBridge({}, this))
{
}

void NativeComposer::configure(ComposerSession &document, const Properties &properties,
                               const ComposerActions &actions)
{
    // A closed document is shown as nothing, and its editor is not touched.
    if (document.isClosed()) {
        detach();
        return;
    }
    ComposerTextView &editor = ComposerTextView::of(document);
    // The font is compared before and after, so a configure() with the same size queues no
    // measure.
    const QFont before = editor.font();
    editor.setFontSize(properties.fontSize);
    if (editor.font() != before)
        QMetaObject::invokeMethod(&document, &ComposerSession::measure, Qt::QueuedConnection);
    if (editor.isEditable() != properties.acceptsInput) {
        editor.setEditable(properties.acceptsInput);
        // The keyboard may come back to the bar now, once this turn is over.
        if (properties.acceptsInput) {
            // The lambda reads the bridge's actions when it runs, not when it is queued, so it
            // sees the actions given to update() below in this same call.
            QMetaObject::invokeMethod(
                m_bridge,
                [bridge = m_bridge] {
                    if (const std::function<void()> mounted = bridge->actions().didMount)
                        mounted();
                },
                Qt::QueuedConnection);
        }
    }
    editor.setSuggestedCommand(properties.suggestedCommand);
    editor.arrowsBrowseHistory = properties.arrowsBrowseHistory;
    m_bridge->update(actions, editor, this);
    setDocument(&document);
    host(&editor);
}

} // namespace ovix
