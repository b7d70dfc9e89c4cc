/*
 * Draws a row of exclusive segments on a rounded track and reports the user's choices. The control
 * owns its segments in insertion order; each is a checkable, auto-exclusive button and a child of
 * the control, so Qt keeps at most one checked. The control reads the checked segment for
 * `currentIndex`, turns clicks into `activated` with the index captured when the segment was
 * added, and repaints on each toggle because its dividers depend on the choice. A factory
 * installed on first construction gives screen readers a grouping for the control.
 */
#include "UI/Settings/SegmentedControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace ovix {

namespace {

// The track's and the chosen segment's corner radii, the track's margin around the row of
// segments, and the padding added on each side of a title.
constexpr qreal kSegmentGroupRadius = 7;
constexpr qreal kSegmentRaisedRadius = 5;
constexpr int kSegmentInset = 2;
constexpr int kSegmentHorizontalPadding = 12;
constexpr int kSegmentVerticalPadding = 4;

// Linear mix of two colours per channel; alpha is not carried over. Example: base white (1.0)
// toward black (0.0) at 0.1 gives 1.0 + (0.0 - 1.0) * 0.1 = 0.9 in each channel.
QColor segmentBlend(const QColor &base, const QColor &over, qreal amount)
{
    return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * amount),
                            float(base.greenF() + (over.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (over.blueF() - base.blueF()) * amount));
}

// One segment: a checkable, auto-exclusive button, which Qt's accessibility
// reports as a radio button and whose arrow keys move the check among its
// siblings. The group paints the track; the segment paints itself on it.
class Segment final : public QAbstractButton
{
public:
    Segment(const QString &title, const QVariant &data, QWidget *parent)
        : QAbstractButton(parent)
        , m_data(data)
    {
        setText(title);
        setCheckable(true);
        // Auto-exclusivity works among buttons with the same parent, so every segment of one
        // control joins the same exclusive set.
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const QVariant &data() const { return m_data; }

    // Title width plus 12 px on each side, and line height plus 4 px above and below. Example: a
    // title 50 px wide in a 16 px font gives 74 x 24.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * kSegmentHorizontalPadding, metrics.height() + 2 * kSegmentVerticalPadding};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        if (isChecked()) {
            // Half a pixel inward, so the 1 px border lands on whole pixels and stays inside the
            // widget.
            const QRectF raised = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            // The border is the base colour moved 18% toward the text colour, a faint edge on the
            // raised segment.
            painter.setPen(QPen(segmentBlend(palette().color(group, QPalette::Base), palette().color(group, QPalette::Text), 0.18),
                                1));
            painter.setBrush(palette().color(group, QPalette::Base));
            painter.drawRoundedRect(raised, kSegmentRaisedRadius, kSegmentRaisedRadius);
        }
        // The chosen segment sits on the base fill and takes the matching text colour; the others
        // sit on the track and take the window text colour.
        painter.setPen(palette().color(group, isChecked() ? QPalette::Text : QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

private:
    QVariant m_data;
};

// The group itself: a radio group to screen readers.
class SegmentedControlAccessible final : public QAccessibleWidget
{
public:
    explicit SegmentedControlAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// Qt asks each installed factory for each object it needs an accessible interface for; this one
// answers only for widgets whose class name is this control's and returns null otherwise, so other
// widgets keep Qt's default handling.
QAccessibleInterface *segmentedControlAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ovix::SegmentedControl") && object && object->isWidgetType())
        return new SegmentedControlAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

SegmentedControl::SegmentedControl(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    // A function-local static runs its initializer once per process, so the factory is installed
    // only once however many controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(segmentedControlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->setContentsMargins(kSegmentInset, kSegmentInset, kSegmentInset, kSegmentInset);
    m_row->setSpacing(1);
}

QAbstractButton *SegmentedControl::addSegment(const QString &title, const QVariant &data)
{
    auto *segment = new Segment(title, data, this);
    const int index = count();
    m_segments.push_back(segment);
    // Equal stretch for every segment, so they share any extra width evenly.
    m_row->addWidget(segment, 1);
    // `clicked` comes from the pointer, Space and the arrow keys alike, and
    // never from setChecked: only the user's choices are reported.
    connect(segment, &QAbstractButton::clicked, this, [this, index] { emit activated(index); });
    // The dividers depend on which segment is checked, so the track is repainted on every change,
    // including ones made by `setCurrentIndex`.
    connect(segment, &QAbstractButton::toggled, this, [this] { update(); });
    updateGeometry();
    return segment;
}

QVariant SegmentedControl::segmentData(int index) const
{
    // Out of range, including the -1 of no choice, gives an invalid QVariant; `currentData` relies
    // on this.
    if (index < 0 || index >= count())
        return {};
    return static_cast<const Segment *>(m_segments.at(std::size_t(index)))->data();
}

int SegmentedControl::indexOfData(const QVariant &data) const
{
    // The first segment with equal data wins when two carry the same value; -1 when none does.
    for (int index = 0; index < count(); ++index) {
        if (segmentData(index) == data)
            return index;
    }
    return -1;
}

int SegmentedControl::currentIndex() const
{
    for (int index = 0; index < count(); ++index) {
        if (m_segments.at(std::size_t(index))->isChecked())
            return index;
    }
    return -1;
}

QVariant SegmentedControl::currentData() const
{
    return segmentData(currentIndex());
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count()) {
        // An exclusive set cannot uncheck its last button directly.
        for (QAbstractButton *segment : m_segments) {
            segment->setAutoExclusive(false);
            segment->setChecked(false);
            segment->setAutoExclusive(true);
        }
        return;
    }
    // Checking one segment unchecks the others through auto-exclusivity; this emits `toggled` but
    // not `clicked`.
    m_segments.at(std::size_t(index))->setChecked(true);
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QAbstractButton *segment : m_segments) {
        width = std::max(width, segment->sizeHint().width());
        height = std::max(height, segment->sizeHint().height());
    }
    // Equal segments, as a row of choices of one kind reads best.
    const int spacing = std::max(0, count() - 1) * m_row->spacing();
    // Every segment gets the widest one's width. Example: three segments at most 80 x 24 with
    // spacing 1 give 80 * 3 + 2 + 4 = 246 by 28; with no segments, 4 x 4.
    return {width * count() + spacing + 2 * kSegmentInset, height + 2 * kSegmentInset};
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor window = palette().color(group, QPalette::Window);
    const QColor text = palette().color(group, QPalette::WindowText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(segmentBlend(window, text, 0.1));
    painter.drawRoundedRect(QRectF(rect()), kSegmentGroupRadius, kSegmentGroupRadius);

    // Thin dividers between two segments that are both unchosen.
    const int chosen = currentIndex();
    painter.setPen(QPen(segmentBlend(window, text, 0.25), 1));
    // A divider is skipped next to the chosen segment. Example: with three segments and the middle
    // one chosen, both gaps touch it and none is drawn; with the first chosen, only the gap
    // between the second and third gets one.
    for (int index = 1; index < count(); ++index) {
        if (index == chosen || index - 1 == chosen)
            continue;
        const QRect left = m_segments.at(std::size_t(index - 1))->geometry();
        // QRect::right() is the last pixel column, so x lies in the 1 px gap that the row's
        // spacing leaves after the left segment.
        const qreal x = left.right() + 1.0;
        painter.drawLine(QPointF(x, left.top() + 5), QPointF(x, left.bottom() - 4));
    }
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A segment's size hint comes from its font, so the new font must reach the layout through
    // each segment and the control.
    if (event->type() == QEvent::FontChange) {
        for (QAbstractButton *segment : m_segments)
            segment->updateGeometry();
        updateGeometry();
    }
}

} // namespace ovix
