/*
 * Draws one theme as a clickable card. The top is a rounded miniature terminal, filled and written
 * in the card's own theme colours, with two sample lines and a row of colour dots. Below it is a
 * name row that can also show the role's word and a check mark. The helpers previewHeight,
 * nameRowHeight and dotRect measure with the same monoFont, so painting, dot placement and
 * sizeHint agree. The role sets the outline's width and colour, the check mark and the word, and
 * setRole repaints and tells screen readers. A factory installed once per process gives screen
 * readers a button interface with a selected state and a press action.
 */
#include "UI/Settings/ThemePreviewCard.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace ovix {

namespace {

constexpr int kLineSpacing = 5;      // between the preview's three lines
constexpr int kNameGap = 6;          // between the preview and the name row, and within the row
// Pixel size of the name's font, passed to sizedFont for both measuring and drawing the name.
constexpr int kNamePixels = 13;
constexpr int kSmallPixels = 11;     // the preview's text and the role's word
// Side of the check mark's square, which is also a floor for the name row's height in
// nameRowHeight.
constexpr int kCheckSide = 13;
// The width sizeHint gives. minimumSizeHint returns sizeHint, so a layout never makes the card
// narrower than 168 pixels.
constexpr int kMinimumWidth = 168;

// Fixed sample text, the same on every card; only its colours change, textPrimary for the prompt
// and accent for the listing.
const QString kPrompt = QStringLiteral("~ $ ls");
const QString kListing = QStringLiteral("README.md  src");

// A button to screen readers, whose value is the card's role and which is
// selected while it has one.
class ThemePreviewCardAccessible final : public QAccessibleWidget
{
public:
    // Announced with the Button role, matching the QAbstractButton behind it.
    explicit ThemePreviewCardAccessible(ThemePreviewCard *card)
        : QAccessibleWidget(card, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // Value carries the role text and Name the theme's name; every other kind falls back to
        // the widget's default text.
        if (kind == QAccessible::Value)
            return ThemePreviewCard::accessibleValue(card()->role());
        if (kind == QAccessible::Name)
            return card()->theme().name;
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        // Always selectable, and selected exactly while the card has a role. This matches the
        // state change events sent by setRole.
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = card()->role().has_value();
        return state;
    }

    // Only the press action is offered. doAction calls click(), which emits clicked and so runs
    // the action given to the constructor.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            card()->click();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ThemePreviewCard *card() const { return static_cast<ThemePreviewCard *>(widget()); }
};

// Qt asks each installed factory with the object's class name, so only the namespace-qualified
// name matches. Returning nullptr leaves other objects to other factories. The isWidgetType check
// comes before the static_cast.
QAccessibleInterface *makeCardInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("ovix::ThemePreviewCard") || !object || !object->isWidgetType())
        return nullptr;
    return new ThemePreviewCardAccessible(static_cast<ThemePreviewCard *>(object));
}

void installAccessible()
{
    // The function-local static is initialised once, thread-safely, however many cards are built.
    // So the factory is installed only once, on the first card.
    static const bool installed = [] {
        QAccessible::installFactory(makeCardInterface);
        return true;
    }();
    (void)installed;
}

} // namespace

// Comparing an optional with a value is false when the optional is empty. So both an empty role
// and inUse give an empty string, and the card in use shows only the check mark, with no word.
QString ThemePreviewCard::word(std::optional<Role> role)
{
    if (role == Role::light)
        return QStringLiteral("claro");
    if (role == Role::dark)
        return QStringLiteral("escuro");
    return {};
}

// The switch covers every enumerator, so Q_UNREACHABLE is reached only by a value outside Role.
QString ThemePreviewCard::accessibleValue(std::optional<Role> role)
{
    if (!role)
        return {};
    switch (*role) {
    case Role::inUse:
        return QStringLiteral("em uso");
    case Role::light:
        return QStringLiteral("tema claro do modo automático");
    case Role::dark:
        return QStringLiteral("tema escuro do modo automático");
    }
    Q_UNREACHABLE();
}

// m_tokens is built from m_theme, which works because m_theme is declared before m_tokens and has
// already been moved in. An empty action connects nothing, so it is never called.
ThemePreviewCard::ThemePreviewCard(Theme theme, std::optional<Role> role, const QColor &accent,
                                   std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(std::move(theme))
    , m_tokens(m_theme)
    , m_role(role)
    , m_accent(accent)
{
    installAccessible();
    setFocusPolicy(Qt::StrongFocus);
    // Expands across its column but keeps the fixed height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(m_theme.name);
    setAccessibleName(m_theme.name);
    setToolTip(m_theme.name);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Accessibility events go out only while an assistive client is active. A change between light and
// dark keeps the card selected and sends only the value event. A change from no role to inUse, or
// back, also sends a state change.
void ThemePreviewCard::setRole(std::optional<Role> role)
{
    if (role == m_role)
        return;
    const bool selectionChanged = role.has_value() != m_role.has_value();
    m_role = role;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent value(this, accessibleValue(m_role));
        QAccessible::updateAccessibility(&value);
        if (selectionChanged) {
            QAccessible::State changed;
            // Setting the flag here marks selected as the state that changed; it does not give its
            // new value.
            changed.selected = true;
            QAccessibleStateChangeEvent state(this, changed);
            QAccessible::updateAccessibility(&state);
        }
    }
}

void ThemePreviewCard::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

QFont ThemePreviewCard::monoFont() const
{
    // The system's fixed-pitch font at 11 pixels. Measuring and painting both use it, so the
    // layout and the drawing agree.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kSmallPixels);
    return mono;
}

QFont ThemePreviewCard::sizedFont(int pixels) const
{
    QFont sized = font();
    sized.setPixelSize(pixels);
    return sized;
}

// Two text lines, two spacings, the dot row and an inset above and below, but never less than 84.
// For example, a 14-pixel line gives 14+5+14+5+10 = 48, plus 20 = 68, so the height is raised to
// 84.
int ThemePreviewCard::previewHeight() const
{
    const int line = QFontMetrics(monoFont()).height();
    const int content = line + kLineSpacing + line + kLineSpacing + kDotSide;
    return std::max(kMinimumPreviewHeight, content + 2 * kInset);
}

// The row is as tall as its tallest part: the 13-pixel name, the 11-pixel word, or the 13-pixel
// check mark.
int ThemePreviewCard::nameRowHeight() const
{
    return std::max({QFontMetrics(sizedFont(kNamePixels)).height(), QFontMetrics(sizedFont(kSmallPixels)).height(),
                     kCheckSide});
}

QRect ThemePreviewCard::previewRect() const
{
    return {0, 0, width(), previewHeight()};
}

// The dots sit below the two text lines, at top = inset + 2 × (line + 5). Each dot moves 14 pixels
// to the right, so index 7 starts at x = 10 + 98 = 108.
QRect ThemePreviewCard::dotRect(int index) const
{
    const int line = QFontMetrics(monoFont()).height();
    const int top = kInset + 2 * (line + kLineSpacing);
    return {kInset + index * (kDotSide + kDotSpacing), top, kDotSide, kDotSide};
}

// Fixed width; the height is the preview, one gap and the name row, the same stack paintEvent lays
// out.
QSize ThemePreviewCard::sizeHint() const
{
    return {kMinimumWidth, previewHeight() + kNameGap + nameRowHeight()};
}

QSize ThemePreviewCard::minimumSizeHint() const
{
    return sizeHint();
}

void ThemePreviewCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The outline lies wholly inside the card, so its full width shows.
    const qreal outline = m_role ? kRoleOutline : kPlainOutline;
    // The stroke is centred on the path, so the frame shrinks by half the pen on each side. A 2.5
    // outline moves in by 1.25 pixels.
    const QRectF frame = QRectF(previewRect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    // Filled first, so the text and dots go over the background and the outline is drawn over
    // everything.
    painter.fillPath(shape, toQColor(m_tokens.background));

    const QFont mono = monoFont();
    const int line = QFontMetrics(mono).height();
    const int textWidth = width() - 2 * kInset;
    painter.setFont(mono);
    painter.setPen(toQColor(m_tokens.textPrimary));
    painter.drawText(QRect(kInset, kInset, textWidth, line), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     kPrompt);
    painter.setPen(toQColor(m_tokens.accent));
    painter.drawText(QRect(kInset, kInset + line + kLineSpacing, textWidth, line),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, kListing);
    painter.setPen(Qt::NoPen);
    // One dot per colour in the theme's normal list, in list order, each placed by dotRect.
    for (int i = 0; i < int(m_theme.normal.size()); ++i) {
        painter.setBrush(toQColor(m_theme.normal[size_t(i)]));
        painter.drawEllipse(dotRect(i));
    }

    painter.setBrush(Qt::NoBrush);
    // The accent for a card with a role, otherwise the theme's own separator colour.
    QPen pen(m_role ? m_accent : toQColor(m_tokens.separator), outline);
    painter.setPen(pen);
    painter.drawPath(shape);

    // The name row: the name on one line, then at the right edge the role's
    // word and the check mark.
    const QRect row(0, previewHeight() + kNameGap, width(), nameRowHeight());
    // QRect::right() is left + width − 1, so right starts at width(). The check mark, then the
    // word, are placed from the right edge leftwards, each taking its width plus one gap from
    // right.
    int right = row.right() + 1;
    if (m_role) {
        const QRectF check(right - kCheckSide, row.center().y() - kCheckSide / 2.0 + 0.5, kCheckSide, kCheckSide);
        paintAssistantSymbol(painter, QStringLiteral("checkmark.circle.fill"), check, m_accent);
        right -= kCheckSide + kNameGap;
    }
    // Only light and dark have a word; an empty string skips the block and leaves right unchanged.
    if (const QString said = word(m_role); !said.isEmpty()) {
        const QFont small = sizedFont(kSmallPixels);
        const int wordWidth = QFontMetrics(small).horizontalAdvance(said);
        painter.setFont(small);
        // The placeholder colour, taken from the Disabled group while the card is disabled.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText));
        painter.drawText(QRect(right - wordWidth, row.top(), wordWidth, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, said);
        right -= wordWidth + kNameGap;
    }
    const QFont nameFont = sizedFont(kNamePixels);
    const QFontMetrics nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Clamped at zero when the check mark and word use the whole width. The name is cut with an
    // ellipsis on the right to fit what remains.
    const int nameWidth = std::max(0, right - row.left());
    painter.drawText(QRect(row.left(), row.top(), nameWidth, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     nameMetrics.elidedText(m_theme.name, Qt::ElideRight, nameWidth));

    // The style draws its focus frame over the whole widget; initFrom takes the rect and state
    // from the card.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace ovix
