/*
 * Gives a scroll area thin, frameless scroll bars through a style sheet on each bar. The knob
 * colour is transparent until a scroll, wheel or hover shows it for a time. One keeper per area,
 * found or made as its direct child, holds the knob shade and whether the knob shows; reapply()
 * builds the sheet from those two alone. Event filters on the area, its viewport and its bars
 * catch style or palette changes, which lead to a single deferred reapply, and pointer entry or
 * wheel, which show the knob. applyOverlayScrollers walks up from a widget to the nearest scroll
 * area.
 */
#include "UI/Composer/OverlayScrollers.h"

#include "Support/MainThread.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>

namespace ovix {

namespace {

// The luminance below which a background counts as dark.
constexpr double kDarkBackgroundLuminance = 0.179;

QString knobColor(ScrollerKnob knob, bool shown)
{
    // A hidden knob is transparent whatever its shade, so only the colour differs between shown
    // and hidden sheets.
    if (!shown)
        return QStringLiteral("transparent");
    switch (knob) {
    case ScrollerKnob::light:
        return QStringLiteral("rgba(255, 255, 255, 115)");
    case ScrollerKnob::dark:
        return QStringLiteral("rgba(0, 0, 0, 115)");
    case ScrollerKnob::automatic:
        break;
    }
    // The automatic shade is a mid grey, a little more opaque than the light and dark ones.
    return QStringLiteral("rgba(128, 128, 128, 140)");
}

} // namespace

OverlayScrollerKeeper::OverlayScrollerKeeper(QAbstractScrollArea &area) : QObject(&area), m_area(&area)
{
    area.installEventFilter(this);
    area.viewport()->installEventFilter(this);
}

OverlayScrollerKeeper &OverlayScrollerKeeper::keeper(QAbstractScrollArea &area)
{
    // Only direct children are searched, so the keeper of a nested scroll area is never taken for
    // this one; later calls get the keeper made the first time.
    if (auto *existing = area.findChild<OverlayScrollerKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new OverlayScrollerKeeper(area);
}

ScrollerKnob OverlayScrollerKeeper::knobForLuminance(double relativeLuminance)
{
    // For example, a luminance of 0.1 gives the light knob, while 0.179 itself gives the dark one
    // because the test is strict.
    return relativeLuminance < kDarkBackgroundLuminance ? ScrollerKnob::light : ScrollerKnob::dark;
}

QString OverlayScrollerKeeper::styleSheet(ScrollerKnob knob, bool shown)
{
    // %1 is kThickness (8) for both orientations and %2 the knob colour; zero-sized add-line and
    // sub-line rules take away the arrow buttons.
    return QStringLiteral("QScrollBar { background: transparent; border: none; margin: 0; }"
                          "QScrollBar:vertical { width: %1px; }"
                          "QScrollBar:horizontal { height: %1px; }"
                          "QScrollBar::handle { background: %2; border-radius: 3px; margin: 1px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(kThickness)
        .arg(knobColor(knob, shown));
}

void OverlayScrollerKeeper::apply(ScrollerKnob knob)
{
    m_knob = knob;
    reapply();
}

void OverlayScrollerKeeper::reapply()
{
    if (!m_area)
        return;
    // The frame shape is set only when it differs, so a reapply with no frame raises no change.
    if (m_area->frameShape() != QFrame::NoFrame)
        m_area->setFrameShape(QFrame::NoFrame);
    const QString sheet = styleSheet(m_knob, m_shown);
    // Each reapply watches whichever bars the area has now, so bars set later on the area also get
    // the filter and the sheet.
    for (QScrollBar *bar : {m_area->verticalScrollBar(), m_area->horizontalScrollBar()}) {
        if (!bar)
            continue;
        watch(bar);
        // Setting the same sheet again would only raise another style change.
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    }
}

void OverlayScrollerKeeper::watch(QScrollBar *bar)
{
    // The dynamic property marks a watched bar, so the filter and the valueChanged connection are
    // never added twice to one bar.
    if (bar->property("ovixOverlayWatched").toBool())
        return;
    bar->setProperty("ovixOverlayWatched", true);
    bar->installEventFilter(this);
    // valueChanged fires on any scroll, whether by wheel, keys, dragging or code, so every scroll
    // shows the knob.
    connect(bar, &QScrollBar::valueChanged, this, &OverlayScrollerKeeper::showKnob);
}

void OverlayScrollerKeeper::showKnob()
{
    setShown(true);
    // The knob is shown now and the hide is scheduled kShowTime (1000 ms) later; setShown(false)
    // changes nothing if it is already hidden.
    m_hide.start(kShowTime, [this] { setShown(false); });
}

void OverlayScrollerKeeper::setShown(bool shown)
{
    // An unchanged state does not restyle, so a stream of scroll events sets the sheets only when
    // the knob first shows.
    if (m_shown == shown)
        return;
    m_shown = shown;
    reapply();
}

bool OverlayScrollerKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        // Another style or palette may have redrawn the bars its own way;
        // the look comes back once the change has settled.
        if (!m_reapplyPosted) {
            m_reapplyPosted = true;
            QPointer<OverlayScrollerKeeper> self(this);
            // The QPointer lets the posted call do nothing if the keeper was destroyed before it
            // ran.
            postTo(this, [self] {
                if (!self)
                    return;
                self->m_reapplyPosted = false;
                self->reapply();
            });
        }
        break;
    case QEvent::Enter:
    case QEvent::Wheel:
        // Entry and wheel on the area itself are ignored; on the viewport or a bar they show the
        // knob, even when nothing scrolls.
        if (watched != m_area)
            showKnob();
        break;
    default:
        break;
    }
    // Events are only observed: each one goes on to its target.
    return QObject::eventFilter(watched, event);
}

void applyOverlayScrollers(QWidget *widget, const ThemeTokens &tokens)
{
    // The widget itself or its nearest scroll-area ancestor gets the look, and the walk stops
    // there; without one nothing changes.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            OverlayScrollerKeeper::keeper(*area).apply(OverlayScrollerKeeper::knobFor(tokens.background));
            return;
        }
    }
}

} // namespace ovix
