/*
 * Builds the assistant conversation's top row and the one-pixel line under it.
 * AssistantConversationHeader lays out an AssistantTitle, an eliding provider label, an
 * AgentSwitchButton and three tool buttons, keeps the last State it was given, and in restyle
 * pushes theme colours and that state into each child. Clicks leave through the std::function
 * callbacks, each checked for emptiness first. The switch and the title expose an accessible value
 * through a factory installed once per process, and send a value-change event when that value
 * moves. AssistantAccentLine eases its colour between accent and separator with a
 * QVariantAnimation, but snaps on a theme change.
 */
#include "UI/Assistant/AssistantConversationHeader.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace ovix {

namespace {

// Side of every symbol in the row, in pixels; the switch's ground reaches kGroundInset past it on
// each side, so the switch is 14 + 2 * 4 = 22 pixels square.
constexpr int kSymbolSide = 14;
constexpr int kGroundInset = 4;

const QString kAgentLabel = QStringLiteral("Trabalhar no terminal");
const QString kAgentHint = QStringLiteral("O Assistente roda comandos nesta aba até terminar a tarefa");

// The two views whose accessible value Qt's widgets cannot carry.
class ValuedAccessible final : public QAccessibleWidget
{
public:
    // Only for the Button role is clicked(bool) registered as a controlling signal of the widget.
    ValuedAccessible(QWidget *widget, QAccessible::Role role, std::function<QString()> value)
        : QAccessibleWidget(widget, role), m_value(std::move(value))
    {
        if (role == QAccessible::Button)
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    // The value is fetched from the callback on every request, so it always follows the widget's
    // current state; the static text's name is fixed to "Assistente" instead of Qt's default.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return m_value();
        if (kind == QAccessible::Name && role() == QAccessible::StaticText)
            return QStringLiteral("Assistente");
        return QAccessibleWidget::text(kind);
    }
    // Reporting no children keeps the title's inner symbol and label from being exposed
    // separately.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    // Only the button offers the press action.
    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList();
    }
    // Pressing through an assistive tool calls click(), so it takes the same clicked path as a
    // mouse press.
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                button->click();
    }

private:
    std::function<QString()> m_value;
};

// Qt asks this factory for each object needing an accessible interface; nullptr lets Qt fall back
// to its own. The class name carries the namespace, hence the "ovix::" prefix in both comparisons.
QAccessibleInterface *headerAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("ovix::AgentSwitchButton")) {
        auto *button = static_cast<AgentSwitchButton *>(object);
        return new ValuedAccessible(button, QAccessible::Button, [button] { return button->accessibleValue(); });
    }
    if (className == QLatin1String("ovix::AssistantTitle")) {
        auto *title = static_cast<AssistantTitle *>(object);
        return new ValuedAccessible(title, QAccessible::StaticText, [title] {
            return title->isDestination() ? QStringLiteral("destino da barra") : QString();
        });
    }
    return nullptr;
}

void installAccessibility()
{
    // The function-local static runs the lambda once, so the factory is installed a single time
    // however many switches and titles are built.
    static const bool installed = [] {
        QAccessible::installFactory(headerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// --- the agent switch ---

AgentSwitchButton::AgentSwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    installAccessibility();
    setAccessibleName(kAgentLabel);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, but a mouse click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AgentSwitchButton::set(bool active, AgentSwitchAvailability availability, const QString &help,
                            const QColor &symbol, const QColor &ground)
{
    // Compared before storing: only a change of active state or availability raises a value-change
    // event; new colours or help text just repaint.
    const bool valueChanged = active != m_active || availability != m_availability;
    m_active = active;
    m_availability = availability;
    m_symbol = symbol;
    m_ground = ground;
    setToolTip(help);
    // While sign-in is needed the description carries the help text given; otherwise the fixed
    // hint about the agent.
    setAccessibleDescription(availability == AgentSwitchAvailability::needsSignIn ? help : kAgentHint);
    if (valueChanged) {
        QAccessibleValueChangeEvent change(this, accessibleValue());
        QAccessible::updateAccessibility(&change);
    }
    update();
}

QString AgentSwitchButton::accessibleValue() const
{
    // needsSignIn wins over m_active: an active switch that needs sign-in still reads
    // "indisponível".
    if (m_availability == AgentSwitchAvailability::needsSignIn)
        return QStringLiteral("indisponível");
    return m_active ? QStringLiteral("ligado") : QStringLiteral("desligado");
}

QSize AgentSwitchButton::sizeHint() const
{
    const int side = kSymbolSide + 2 * kGroundInset;
    return {side, side};
}

void AgentSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A kSymbolSide square centred in the widget; at the 22-pixel hint it spans (4, 4) to (18,
    // 18).
    const QRectF symbolBox(QRectF(rect()).center() - QPointF(kSymbolSide / 2.0, kSymbolSide / 2.0),
                           QSizeF(kSymbolSide, kSymbolSide));
    // The rounded ground is drawn only while active, which with the filled symbol marks the on
    // state.
    if (m_active) {
        QPainterPath ground;
        ground.addRoundedRect(symbolBox.adjusted(-kGroundInset, -kGroundInset, kGroundInset, kGroundInset), 4, 4);
        painter.fillPath(ground, m_ground);
    }
    paintAssistantSymbol(painter, m_active ? QStringLiteral("terminal.fill") : QStringLiteral("terminal"), symbolBox,
                         m_symbol);
    if (hasFocus()) {
        QPen pen(m_symbol);
        pen.setWidthF(1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel stroke inside the widget's rect so it is not
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

// --- the title ---

AssistantTitle::AssistantTitle(QWidget *parent)
    : QWidget(parent), m_symbol(new AssistantSymbolView(QStringLiteral("sparkles"), kSymbolSide, this)),
      m_label(new QLabel(QStringLiteral("Assistente"), this))
{
    installAccessibility();
    setAccessibleName(QStringLiteral("Assistente"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol);
    layout->addWidget(m_label);
    QFont headline = m_label->font();
    headline.setBold(true);
    m_label->setFont(headline);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void AssistantTitle::set(bool isDestination, const QColor &color)
{
    // The accessible event fires only when the destination flag flips; the colour is reapplied on
    // every call because restyle reaches here after theme changes.
    if (isDestination != m_destination) {
        m_destination = isDestination;
        QAccessibleValueChangeEvent change(this, isDestination ? QStringLiteral("destino da barra") : QString());
        QAccessible::updateAccessibility(&change);
    }
    m_symbol->set(QStringLiteral("sparkles"), kSymbolSide, color, true);
    setTextColor(m_label, color);
}

// --- the header ---

AssistantConversationHeader::AssistantConversationHeader(const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_keys(keys), m_title(new AssistantTitle(this)),
      m_provider(new ElidedLabel(Qt::ElideRight, this)), m_agent(new AgentSwitchButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    // Extra gap between the title and the provider line on top of the layout's 8-pixel spacing.
    layout->addSpacing(8);
    // The provider line takes the room left and gives it up first.
    m_provider->setObjectName(QStringLiteral("providerLine"));
    setTextSize(m_provider, 12);
    m_provider->setMinimumWidth(0);
    // Ignored lets the layout shrink the label below its text width; with stretch 1, the only
    // stretch in the row, it takes all spare room and gives it up first.
    m_provider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_provider->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_provider, 1);
    layout->addWidget(m_agent);
    // The object name doubles as the symbol name restyle uses to draw each icon.
    m_settings = button(QStringLiteral("slider.horizontal.3"), QStringLiteral("Ajustes do Assistente"));
    m_clear = button(QStringLiteral("trash"), QStringLiteral("Limpar conversa"));
    m_close = button(QStringLiteral("xmark"), QStringLiteral("Ocultar o Assistente"));
    // The close tooltip adds the shortcut label that toggles the assistant.
    m_close->setToolTip(QStringLiteral("Ocultar o Assistente · ") + m_keys.toggleAssistant);
    for (QToolButton *each : {m_settings, m_clear, m_close})
        layout->addWidget(each);

    // Callbacks may be unset; every click checks before calling.
    connect(m_agent, &QAbstractButton::clicked, this, [this] {
        if (agentPressed)
            agentPressed();
    });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (openSettings)
            openSettings();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (clear)
            clear();
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (close)
            close();
    });
    // Applying the default State sets visibility, enabled state, icons and colours before any
    // outside setState.
    setState(m_state);
}

QToolButton *AssistantConversationHeader::button(const QString &name, const QString &label)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setIconSize(QSize(kSymbolSide, kSymbolSide));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void AssistantConversationHeader::setState(const State &state)
{
    // Stored first because restyle reads m_state, not the argument.
    m_state = state;
    m_provider->setFullText(state.providerLine);
    // A narrow panel cuts the line: the whole of it shows on hover.
    m_provider->setToolTip(state.providerLine);
    m_agent->setVisible(state.showsAgentSwitch);
    m_clear->setEnabled(state.canClear);
    m_close->setVisible(state.showsClose);
    restyle();
}

void AssistantConversationHeader::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    // The title takes the accent while it is the bar's destination or while the agent is active,
    // primary text otherwise.
    m_title->set(m_state.isDestination,
                 toQColor(m_state.isDestination || m_state.agentActive ? theme.accent : theme.textPrimary));
    setTextColor(m_provider, secondary);
    m_agent->set(m_state.agentActive, m_state.availability, help(m_state.availability, m_keys.toggleAgent),
                 toQColor(m_state.agentActive ? theme.accent : theme.textSecondary), toQColor(theme.surfaceSelected));
    // Icons are rebuilt from each button's object name in the current secondary colour, so a theme
    // change recolours them.
    for (QToolButton *each : {m_settings, m_clear, m_close})
        each->setIcon(assistantSymbolIcon(each->objectName(), secondary, kSymbolSide));
}

// --- the line under it ---

AssistantAccentLine::AssistantAccentLine(QWidget *parent)
    : ThemedView(parent), m_animation(new QVariantAnimation(this))
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
    // Each animation step stores the interpolated colour, which color() reports, and repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_color = value.value<QColor>();
        update();
    });
}

// Read from the current theme tokens each time, so it follows theme changes.
QColor AssistantAccentLine::target() const
{
    const ThemeTokens theme = tokens();
    return toQColor(m_accent ? theme.accent : theme.separator);
}

void AssistantAccentLine::setAccent(bool accent)
{
    // A repeated value returns early so a change in progress is not restarted.
    if (accent == m_accent)
        return;
    m_accent = accent;
    const Motion::Curve curve = Motion::springOrEaseOut(0.2, 1.0, 0.15);
    m_animation->stop();
    // Starts from the colour drawn now, so a reversal mid-change continues from there; while
    // m_color is still invalid the new target is used.
    m_animation->setStartValue(m_color.isValid() ? m_color : target());
    m_animation->setEndValue(target());
    m_animation->setEasingCurve(curve.easing);
    // Durations under 1 ms are raised to 1 so the animation still runs and ends on the target.
    m_animation->setDuration(std::max(1, curve.durationMs));
    m_animation->start();
}

bool AssistantAccentLine::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AssistantAccentLine::restyle()
{
    // A theme change is not a change of the agent: no easing.
    m_animation->stop();
    // Jumps straight to the target for the new theme.
    m_color = target();
    update();
}

void AssistantAccentLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Falls back to the target while no colour has been stored yet.
    painter.fillRect(rect(), m_color.isValid() ? m_color : target());
}

} // namespace ovix
