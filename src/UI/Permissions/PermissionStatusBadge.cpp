/*
 * Paints one permission's status symbol with its label, and animates status changes and
 * grant-count bounces. set() records the old and new status, picks a transition from m_animated
 * and reduced motion, and starts m_change; a change of bounceTrigger() while visible starts
 * m_bounce. paintEvent reads both animations' progress, taking 1 when stopped, draws the old and
 * new symbols by the recorded transition, then the label beside them. showEvent resets the seen
 * trigger, so coming on screen never bounces.
 */
#include "UI/Permissions/PermissionStatusBadge.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/ThemeScope.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovix {

namespace {

constexpr int kBadgeFontPixels = 13;
constexpr qreal kBadgeSymbolSide = 14;
constexpr int kBadgeSpacing = 6;
constexpr int kBadgeBounceMs = 450;
// At the bounce's midpoint sin(π·0.5) = 1, so the symbol peaks at 1 + 0.22 = 1.22 times its side,
// about 17 px of 14.
constexpr qreal kBadgeBounceLift = 0.22;
// A replaced symbol shrinks to this before it goes, and the new one grows
// from it.
constexpr qreal kBadgeReplacedScale = 0.6;

QFont badgeFont(QFont font)
{
    font.setPixelSize(kBadgeFontPixels);
    font.setWeight(QFont::Medium);
    return font;
}

// Granted reads as success, denied and unverified share the warning colour, and unknown falls
// through to secondary text.
QColor badgeStatusColor(PermissionStatus status, const ThemeTokens &tokens)
{
    switch (status) {
    case PermissionStatus::granted:
        return toQColor(tokens.success);
    case PermissionStatus::denied:
    case PermissionStatus::unverified:
        return toQColor(tokens.warning);
    case PermissionStatus::unknown:
        break;
    }
    return toQColor(tokens.textSecondary);
}

// A stopped animation counts as finished (1.0), so paint draws the settled state whenever nothing
// runs; only a running one reports its eased value.
qreal badgeAnimationValue(const QVariantAnimation *animation)
{
    return animation->state() == QAbstractAnimation::Running ? animation->currentValue().toReal() : 1.0;
}

} // namespace

PermissionStatusBadge::PermissionStatusBadge(PermissionItem item, PermissionStatus status, qint64 grantCount,
                                             bool animated, QWidget *parent)
    : ThemedView(parent)
    , m_item(item)
    , m_status(status)
    , m_previous(status)
    , m_grantCount(grantCount)
    , m_animated(animated)
    , m_change(new QVariantAnimation(this))
    , m_bounce(new QVariantAnimation(this))
{
    setFont(badgeFont(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Taking the trigger now means the initial grant count is never seen as a change.
    m_shownTrigger = bounceTrigger();
    // m_change gets its easing and duration per change in set(); only the bounce's are fixed here.
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_bounce->setStartValue(0.0);
    m_bounce->setEndValue(1.0);
    m_bounce->setDuration(kBadgeBounceMs);
    // Both animations only repaint; paintEvent reads their values back.
    connect(m_change, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_bounce, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    describe();
}

qint64 PermissionStatusBadge::bounceTrigger() const
{
    // Returning 0 when not animated or under reduced motion keeps the trigger constant, so set()
    // never bounces then; animated with full motion, a count going 3 to 4 moves the trigger 3 to 4
    // and bounces.
    return m_animated && !Motion::reduceMotion() ? m_grantCount : 0;
}

QString PermissionStatusBadge::label() const
{
    return ovix::label(m_status, m_item);
}

void PermissionStatusBadge::describe()
{
    setAccessibleName(title(m_item) + QStringLiteral(": ") + label());
}

bool PermissionStatusBadge::isChanging() const
{
    return m_change->state() == QAbstractAnimation::Running;
}

bool PermissionStatusBadge::isBouncing() const
{
    return m_bounce->state() == QAbstractAnimation::Running;
}

void PermissionStatusBadge::set(PermissionStatus status, qint64 grantCount)
{
    const bool reduce = Motion::reduceMotion();
    // An unchanged status leaves m_lastChange as it was; only the count handling below runs.
    if (status != m_status) {
        m_previous = m_status;
        m_status = status;
        Change change;
        // Not animated: no transition and no curve, so the new status shows at once. Reduced
        // motion: a 0.2 ease-in-out cross-fade. Otherwise a spring-driven replace.
        if (m_animated) {
            change.symbol = reduce ? SymbolTransition::crossFade : SymbolTransition::replace;
            change.animation = reduce ? Motion::easeInOut(0.2) : Motion::spring(0.5, 0.85);
        }
        m_lastChange = change;
        // Stopping first makes a new change restart from 0; a hidden badge starts nothing and
        // simply paints the new status when shown.
        m_change->stop();
        if (change.animation && isVisible()) {
            m_change->setEasingCurve(change.animation->easing);
            m_change->setDuration(change.animation->durationMs);
            m_change->start();
        }
        describe();
        // The label may change width, so the size hint does too.
        updateGeometry();
    }
    m_grantCount = grantCount;
    const qint64 trigger = bounceTrigger();
    // The exchange stores the new trigger even while hidden, so a change made off screen is used
    // up and not replayed on show.
    if (trigger != std::exchange(m_shownTrigger, trigger) && isVisible()) {
        ++m_bounces;
        m_bounce->stop();
        m_bounce->start();
    }
    update();
}

void PermissionStatusBadge::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    // Whatever the count is when the badge comes on screen is no grant seen.
    m_shownTrigger = bounceTrigger();
}

QSize PermissionStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 14 px of symbol plus 6 px of spacing plus the label's advance; the height is the larger of
    // the font's height and 14.
    const int width = int(std::ceil(kBadgeSymbolSide)) + kBadgeSpacing + metrics.horizontalAdvance(label());
    return {width, std::max(metrics.height(), int(std::ceil(kBadgeSymbolSide)))};
}

void PermissionStatusBadge::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = ThemedView::tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal progress = badgeAnimationValue(m_change);
    const qreal shown = std::clamp(progress, 0.0, 1.0);
    // The recorded transition applies only while m_change runs; otherwise a single symbol is
    // drawn, scaled by any bounce.
    const SymbolTransition transition =
        isChanging() && m_lastChange ? m_lastChange->symbol : SymbolTransition::none;
    const qreal bounce = isBouncing() ? 1 + kBadgeBounceLift * std::sin(std::numbers::pi * badgeAnimationValue(m_bounce)) : 1;
    // The symbol is centred in the leading 14-px column and vertically in the badge.
    const QPointF centre(kBadgeSymbolSide / 2, height() / 2.0);

    const auto drawSymbol = [&](PermissionStatus status, qreal scale, qreal opacity) {
        // Zero opacity is skipped, so a fade's end points draw only one symbol.
        if (opacity <= 0)
            return;
        const qreal side = kBadgeSymbolSide * scale;
        painter.setOpacity(opacity);
        paintAssistantSymbol(painter, symbolName(status), QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)),
                             badgeStatusColor(status, tokens), true);
    };
    switch (transition) {
    case SymbolTransition::none:
        drawSymbol(m_status, bounce, 1);
        break;
    case SymbolTransition::crossFade:
        drawSymbol(m_previous, 1, 1 - shown);
        drawSymbol(m_status, 1, shown);
        break;
    case SymbolTransition::replace: {
        // The old symbol shrinks away in the first half; the new one grows
        // in, riding the spring's overshoot.
        const qreal out = std::min(1.0, 2 * shown);
        drawSymbol(m_previous, 1 - (1 - kBadgeReplacedScale) * out, 1 - out);
        drawSymbol(m_status, (kBadgeReplacedScale + (1 - kBadgeReplacedScale) * progress) * bounce, shown);
        break;
    }
    }

    // During a transition the label dims with the new symbol, but never below 35%.
    painter.setOpacity(transition == SymbolTransition::none ? 1 : std::max(0.35, shown));
    painter.setPen(toQColor(tokens.textSecondary));
    painter.setFont(font());
    // The text starts after the symbol column and spacing, 20 px in.
    const QRectF text(kBadgeSymbolSide + kBadgeSpacing, 0, width() - kBadgeSymbolSide - kBadgeSpacing, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label());
}

} // namespace ovix
