/*
 * Builds the assistant side panel: a widget whose only child, the conversation, fills a horizontal
 * row inset by the width of the painted separator. Every setter stores its value in m_inputs or
 * m_actions and then calls forward, which rebuilds the conversation's whole input set and hands it
 * on. An accessibility factory, registered once per process, presents the panel as one grouping
 * named kAccessibleName. Escape inside the panel and the conversation's close callback both run
 * the close function from the inputs, when one was given. restyle takes its colours from the theme
 * tokens, and paintEvent draws the separator.
 */
#include "UI/Assistant/AssistantPanel.h"

#include "Assistant/AssistantController.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

namespace ovix {

const QString AssistantPanel::kAccessibleName = QStringLiteral("Assistente");

namespace {

// The separator's width; the line is painted, so it is no element of its own.
constexpr int kLineWidth = 1;

// Qt asks this for each object it needs an interface for; any class other than the panel gets
// nullptr, so Qt keeps looking elsewhere.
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
    // A function-local static, so the factory is installed once, however many panels are built.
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
    // The left margin leaves a kLineWidth-wide column that the conversation does not cover, and
    // paintEvent draws the separator there.
    row->setContentsMargins(kLineWidth, 0, 0, 0);
    row->setSpacing(0);

    // The settings callback is always passed and checks for openSettings only when it is called.
    // The close callback is passed only when a close function was given; otherwise the
    // conversation gets an empty function.
    m_conversation = new AssistantConversation(
        controller, conversationInputs(), m_inputs.keys,
        [this] {
            if (m_inputs.openSettings)
                m_inputs.openSettings();
        },
        m_inputs.close ? std::function<void()>([this] { m_inputs.close(); }) : std::function<void()>(), this);
    row->addWidget(m_conversation, 1);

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
    forward();
}

void AssistantPanel::setOvixAIEffort(const QString &effort)
{
    m_inputs.ovixAIEffort = effort;
    forward();
}

void AssistantPanel::setStyle(const QString &style)
{
    m_inputs.style = style;
    forward();
}

void AssistantPanel::setFontSize(double size)
{
    m_inputs.fontSize = size;
    forward();
}

void AssistantPanel::setIsDestination(bool destination)
{
    m_inputs.isDestination = destination;
    forward();
}

void AssistantPanel::setActions(const AssistantConversationActions &actions)
{
    m_actions = actions;
    forward();
}

// Each setter sends the whole input set, not only the field that changed.
void AssistantPanel::forward()
{
    m_conversation->setInputs(conversationInputs());
}

AssistantConversation::Inputs AssistantPanel::conversationInputs() const
{
    AssistantConversation::Inputs conversation;
    conversation.configuration = m_inputs.configuration;
    conversation.ovixAIEffort = m_inputs.ovixAIEffort;
    conversation.style = m_inputs.style;
    // A size of zero or less keeps the conversation's own default. The Inputs default of 0 keeps
    // that default, while 13 gives 13.
    conversation.fontSize = m_inputs.fontSize > 0 ? m_inputs.fontSize : conversation.fontSize;
    conversation.actions = m_actions;
    conversation.isDestination = m_inputs.isDestination;
    return conversation;
}

void AssistantPanel::restyle()
{
    // Window and Base both take the chrome colour, so the automatic background fill and the
    // base-coloured areas match.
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
    // Only the separator is painted, a strip kLineWidth wide at x = 0 over the full height
    // (1×height). The rest of the background comes from autoFillBackground.
    painter.fillRect(QRect(0, 0, kLineWidth, height()), toQColor(tokens().separator));
}

} // namespace ovix
