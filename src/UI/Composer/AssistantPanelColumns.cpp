#include "UI/Composer/AssistantPanelColumns.h"

#include "Support/Clock.h"
#include "UI/ThemeScope.h"
#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ovix {

namespace {

// The resize strip: wider than it looks, a one-pixel line down its middle.
class PanelEdge final : public QWidget
{
public:
    using QWidget::QWidget;
    QColor line;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(width() / 2, 0, 1, height()), line);
    }
};

} // namespace

AssistantPanelColumns::AssistantPanelColumns(QWidget *terminal, AssistantPanelSizing &sizing, QWidget *parent)
    : ThemedView(parent)
    , m_terminal(terminal)
    , m_sizing(sizing)
{
    terminal->setParent(this);
    connect(&m_sizing, &AssistantPanelSizing::widthChanged, this, &AssistantPanelColumns::place);
}

void AssistantPanelColumns::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (open && !m_panel) {
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("assistantPanelColumn"));
        m_panel->setAccessibleName(QStringLiteral("Assistente"));
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        if (makePanel) {
            if (QWidget *content = makePanel(m_panel))
                layout->addWidget(content);
        }
        m_panel->setAutoFillBackground(true);
        m_handle = new PanelEdge(this);
        m_handle->setCursor(Qt::SizeHorCursor);
        m_handle->setAccessibleName(QStringLiteral("Largura do assistente"));
        m_handle->installEventFilter(this);
    }
    if (m_panel) {
        restyle();
        m_panel->setVisible(open);
        m_handle->setVisible(open);
    }
    place();
}

void AssistantPanelColumns::restyle()
{
    if (!m_panel)
        return;
    const ThemeTokens theme = tokens();
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, toQColor(theme.surface));
    m_panel->setPalette(palette);
    static_cast<PanelEdge *>(m_handle)->line = toQColor(theme.separator);
    m_handle->update();
}

void AssistantPanelColumns::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AssistantPanelColumns::place()
{
    if (!m_terminal)
        return;
    const int height = this->height();
    if (!m_open || !m_panel) {
        m_terminal->setGeometry(0, 0, width(), height);
        return;
    }
    const AssistantPanelLayout layout = AssistantPanelLayout::place(width(), m_sizing.width());
    const int panelWidth = std::max(0, int(std::lround(layout.width)));
    const int panelLeft = width() - panelWidth;
    // A docked panel takes its width from the terminal; an overlaid one
    // leaves the terminal whole and lies over its trailing edge.
    m_terminal->setGeometry(0, 0, layout.kind == AssistantPanelLayout::Kind::docked ? panelLeft : width(), height);
    m_panel->setGeometry(panelLeft, 0, panelWidth, height);
    m_handle->setGeometry(panelLeft - kHandleWidth / 2, 0, kHandleWidth, height);
    m_panel->raise();
    m_handle->raise();
}

bool AssistantPanelColumns::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragOrigin = mouse->globalPosition().x();
        m_sizing.beginDrag(m_panel->width());
        return true;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_sizing.isDragging())
            break;
        m_sizing.drag(mouse->globalPosition().x() - m_dragOrigin, AssistantPanelLayout::widthLimit(width()),
                      Clock::current().now());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_sizing.isDragging()) {
            m_sizing.endDrag();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        m_sizing.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ovix
