#include "UI/Assistant/AssistantPanel.h"

#include "Assistant/AssistantController.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>

namespace ovix {

const QString AssistantPanel::kAccessibleName = QStringLiteral("Assistente");

namespace {

// The separator's width; the line is painted, so it is no element of its own.
constexpr int kLineWidth = 1;

QAccessibleInterface *panelAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ovix::AssistantPanel") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping,
                                     AssistantPanel::kAccessibleName);
    return nullptr;
}

} // namespace

AssistantPanel::AssistantPanel(AssistantController &controller, Inputs inputs, QWidget *parent)
    : ThemedView(parent)
    , m_controller(&controller)
    , m_inputs(std::move(inputs))
{
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("assistantPanel"));
    setAccessibleName(kAccessibleName);
    setAutoFillBackground(true);
    // Focusable for the exit key; Qt draws no focus frame for a plain widget.
    setFocusPolicy(Qt::StrongFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kLineWidth, 0, 0, 0);
    row->setSpacing(0);

    // TEMPORARY: stands where the conversation view goes.
    m_messages = new QListWidget(this);
    m_messages->setObjectName(QStringLiteral("temporaryAssistantMessages"));
    m_messages->setFrameShape(QFrame::NoFrame);
    m_messages->setWordWrap(true);
    m_messages->setSelectionMode(QAbstractItemView::NoSelection);
    m_messages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_messages->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_messages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messages->setAccessibleName(QStringLiteral("Conversa"));
    row->addWidget(m_messages, 1);
    connect(&controller, &AssistantController::messagesChanged, this, &AssistantPanel::fillTemporaryMessages);
    fillTemporaryMessages();
    setFontSize(m_inputs.fontSize);

    // Only while the keyboard is inside the panel: the terminal keeps its
    // own Escape.
    auto *exit = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(exit, &QShortcut::activated, this, [this] {
        if (m_inputs.close)
            m_inputs.close();
    });
}

void AssistantPanel::setConfiguration(const AssistantConfiguration &configuration)
{
    m_inputs.configuration = configuration;
}

void AssistantPanel::setOvixAIEffort(const QString &effort)
{
    m_inputs.ovixAIEffort = effort;
}

void AssistantPanel::setStyle(const QString &style)
{
    m_inputs.style = style;
}

void AssistantPanel::setFontSize(double points)
{
    m_inputs.fontSize = points;
    if (points > 0)
        setPointSize(m_messages, points);
}

void AssistantPanel::setIsDestination(bool destination)
{
    m_inputs.isDestination = destination;
}

void AssistantPanel::fillTemporaryMessages()
{
    m_messages->clear();
    if (!m_controller)
        return;
    for (const ChatMessage &message : m_controller->messages()) {
        if (message.kind != ChatMessage::Kind::text || message.text.isEmpty())
            continue;
        const QString who =
            message.role == ChatMessage::Role::user ? QStringLiteral("Você") : QStringLiteral("Assistente");
        // Items show their text as plain text: nothing in a message is markup.
        auto *item = new QListWidgetItem(who + QStringLiteral(": ") + message.text, m_messages);
        item->setFlags(Qt::ItemIsEnabled);
    }
    m_messages->scrollToBottom();
}

void AssistantPanel::restyle()
{
    const ThemeTokens theme = tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(theme.chrome));
    palette.setColor(QPalette::Base, toQColor(theme.chrome));
    palette.setColor(QPalette::Text, toQColor(theme.textPrimary));
    palette.setColor(QPalette::WindowText, toQColor(theme.textPrimary));
    setPalette(palette);
    update();
}

void AssistantPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kLineWidth, height()), toQColor(tokens().separator));
}

} // namespace ovix
