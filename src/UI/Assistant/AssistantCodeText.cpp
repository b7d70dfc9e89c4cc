/*
 * Draws a block of code as selectable, read-only text whose lines never wrap. Text arrives whole
 * through setText, which keeps the lines before the first difference, or in pieces through append.
 * Both hand the new part to addShown, which splits it into shown lines and measures them; grow
 * then sizes the widget to the widest line and the row count. m_starts holds where each line
 * begins in m_text, and m_lines and m_widths hold what is drawn and how wide it is. m_anchor and
 * m_cursor mark the selection in shown lines and columns.
 */
#include "UI/Assistant/AssistantCodeText.h"

#include "Assistant/TextUnits.h"

#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// Tabs stop every 8 columns of the shown line: after "ab" a tab becomes 6 spaces.
constexpr qsizetype kTabColumns = 8;

} // namespace

AssistantCodeText::AssistantCodeText(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *copy = new QAction(QStringLiteral("Copiar"), this);
    connect(copy, &QAction::triggered, this, &AssistantCodeText::copySelection);
    auto *all = new QAction(QStringLiteral("Selecionar tudo"), this);
    connect(all, &QAction::triggered, this, &AssistantCodeText::selectAll);
    addAction(copy);
    addAction(all);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    takeFont();
}

// The line height is rounded up so each row starts on a whole pixel. The cached advances belong to
// the old font, so they are cleared.
void AssistantCodeText::takeFont()
{
    const QFontMetricsF metrics(font());
    m_step = std::ceil(metrics.lineSpacing());
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    // Some font back ends do not say a monospaced font is one: its
    // narrowest and widest letters having one advance says it too.
    m_fixedPitch = QFontInfo(font()).fixedPitch()
        || (metrics.horizontalAdvance(QLatin1Char('i')) == m_charWidth
            && metrics.horizontalAdvance(QLatin1Char('W')) == m_charWidth
            && metrics.horizontalAdvance(QLatin1Char('.')) == m_charWidth);
    m_advances.fill(0);
}

void AssistantCodeText::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Text that keeps a beginning of the one shown (a block that grew, or
    // lost the start of what turned out to be its closing fence) keeps the
    // lines before the first one that differs: only the rest is measured.
    const qsizetype common = [&] {
        // One text a beginning of the other: the usual case, compared fast.
        if (text.startsWith(m_text))
            return m_text.size();
        if (m_text.startsWith(text))
            return text.size();
        const qsizetype shorter = std::min(m_text.size(), text.size());
        return qsizetype(std::mismatch(m_text.cbegin(), m_text.cbegin() + shorter, text.cbegin()).first
                         - m_text.cbegin());
    }();
    // Lines end at their line feed: every line before the one holding the
    // first difference is the same in both.
    const std::size_t keep =
        std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), common) - m_starts.begin()) - 1;
    const qsizetype from = m_starts[keep];
    m_lines.resize(keep + 1);
    m_widths.resize(keep + 1);
    m_starts.resize(keep + 1);
    // The kept last line is rebuilt from its start. The widest width is taken again from the
    // untouched lines alone, since a dropped line may have been the widest.
    m_lines.back().clear();
    m_widths.back() = 0;
    m_pendingReturn = false;
    m_widest = 0;
    for (std::size_t n = 0; n < keep; ++n)
        m_widest = std::max(m_widest, m_widths[n]);
    // A selection touching the rebuilt line or later ones is reset, as its columns may no longer
    // exist.
    if (m_cursor.line >= qsizetype(keep) || m_anchor.line >= qsizetype(keep))
        m_anchor = m_cursor = {};
    textunits::takeGrowing(m_text, text);
    addShown(QStringView(m_text).sliced(from));
    grow();
    const int top = int(std::floor(qreal(keep) * m_step));
    update(QRect(0, top, width(), std::max(height() - top, 0)));
}

void AssistantCodeText::append(QStringView more)
{
    if (more.isEmpty())
        return;
    const qsizetype firstChanged = qsizetype(m_lines.size()) - 1;
    textunits::appendGrowing(m_text, more);
    addShown(QStringView(m_text).sliced(m_text.size() - more.size()));
    grow();
    // Only the lines from the one that grew down change on screen.
    const int top = int(std::floor(qreal(firstChanged) * m_step));
    update(QRect(0, top, width(), height() - top));
}

// Adds to the current last line first, then opens a line at each line feed, and measures every
// line from the first one touched. When the last piece ended in a carriage return and this one
// opens with a line feed, the line's trailing U+240D, if present, is dropped.
void AssistantCodeText::addShown(QStringView more)
{
    qsizetype first = qsizetype(m_lines.size()) - 1;
    QString *line = &m_lines.back();
    qsizetype i = 0;
    if (m_pendingReturn && more.front() == u'\n' && line->endsWith(QChar(char16_t(0x240D))))
        line->chop(1);
    m_pendingReturn = false;
    while (i < more.size()) {
        const qsizetype next = more.indexOf(u'\n', i);
        const qsizetype end = next < 0 ? more.size() : next;
        QStringView piece = more.sliced(i, end - i);
        // A carriage return before a line feed is the line end of a text
        // written with both; any other shows.
        if (next >= 0 && piece.endsWith(u'\r'))
            piece.chop(1);
        else if (next < 0 && piece.endsWith(u'\r'))
            m_pendingReturn = true;
        const QString shown = textunits::visibleControls(piece);
        for (const QChar c : shown) {
            if (c == u'\t')
                line->append(QString(kTabColumns - line->size() % kTabColumns, u' '));
            else
                line->append(c);
        }
        if (next < 0)
            break;
        m_lines.emplace_back();
        m_widths.push_back(0);
        // The offset of more in m_text plus one past its line feed.
        m_starts.push_back(m_text.size() - more.size() + next + 1);
        line = &m_lines.back();
        i = next + 1;
    }
    for (qsizetype n = first; n < qsizetype(m_lines.size()); ++n) {
        m_widths[std::size_t(n)] = measure(m_lines[std::size_t(n)]);
        m_widest = std::max(m_widest, m_widths[std::size_t(n)]);
    }
}

qreal AssistantCodeText::measure(const QString &line) const
{
    return advanceOf(QStringView(line));
}

qreal AssistantCodeText::advanceOf(QStringView text) const
{
    // In a fixed-pitch font, characters before the combining marks (Latin
    // and its accents) take their own advance whatever surrounds them: a
    // sum of advances measured once each, without shaping the line.
    if (m_fixedPitch) {
        qreal sum = 0;
        bool simple = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u < 0x7F) {
                sum += m_charWidth;
                continue;
            }
            // Characters below 0x20, from 0x7F to 0x9F, or past the cache fall back to shaping the
            // whole text. A cached zero marks an advance not yet measured.
            if (u < 0xA0 || u >= char16_t(m_advances.size())) {
                simple = false;
                break;
            }
            qreal &advance = m_advances[u];
            if (advance <= 0)
                advance = QFontMetricsF(font()).horizontalAdvance(c);
            sum += advance;
        }
        if (simple)
            return sum;
    }
    return QFontMetricsF(font()).horizontalAdvance(text.toString());
}

void AssistantCodeText::measureAll()
{
    m_widest = 0;
    for (std::size_t n = 0; n < m_lines.size(); ++n) {
        m_widths[n] = measure(m_lines[n]);
        m_widest = std::max(m_widest, m_widths[n]);
    }
}

// Three lines at a step of 17 give a height of 51.
QSize AssistantCodeText::sizeHint() const
{
    return QSize(int(std::ceil(m_widest)) + 2, int(std::ceil(qreal(m_lines.size()) * m_step)));
}

QSize AssistantCodeText::minimumSizeHint() const
{
    return sizeHint();
}

// updateGeometry runs even without a resize, so layouts holding the widget read the new hint.
void AssistantCodeText::grow()
{
    const QSize size = sizeHint();
    if (size != this->size())
        resize(size);
    updateGeometry();
}

void AssistantCodeText::setTextColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// A selected row is drawn twice: first in the text colour, then clipped to the highlight band in
// the highlighted text colour.
void AssistantCodeText::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal step = m_step;
    const QRect area = event->rect();
    const qsizetype count = qsizetype(m_lines.size());
    // With a step of 17 and a damaged rect from y 20 to 50, first is 1 and last is ceil(51 / 17) =
    // 3, so rows 1 and 2 are painted.
    const qsizetype first = std::clamp<qsizetype>(qsizetype(std::floor(area.top() / step)), 0, count);
    const qsizetype last = std::clamp<qsizetype>(qsizetype(std::ceil((area.bottom() + 1) / step)), 0, count);
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const QColor selection = palette().color(QPalette::Highlight);
    const QColor selectedText = palette().color(QPalette::HighlightedText);
    const QColor text = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    for (qsizetype n = first; n < last; ++n) {
        const QString &line = m_lines[std::size_t(n)];
        const qreal top = qreal(n) * step;
        const qreal baseline = top + metrics.ascent();
        painter.setPen(text);
        painter.drawText(QPointF(0, baseline), line);
        if (from == to || n < from.line || n > to.line)
            continue;
        const qsizetype start = n == from.line ? from.column : 0;
        const qsizetype end = n == to.line ? to.column : line.size();
        const qreal left = advanceTo(n, start);
        // The line break of a selected line shows as a little more.
        const qreal right = advanceTo(n, end) + (n < to.line ? metrics.horizontalAdvance(QLatin1Char(' ')) : 0);
        const QRectF band(left, top, right - left, step);
        painter.fillRect(band, selection);
        painter.save();
        painter.setClipRect(band);
        painter.setPen(selectedText);
        painter.drawText(QPointF(0, baseline), line);
        painter.restore();
    }
}

qreal AssistantCodeText::advanceTo(qsizetype line, qsizetype column) const
{
    const QString &shown = m_lines[std::size_t(line)];
    if (column >= shown.size())
        return m_widths[std::size_t(line)];
    return advanceOf(QStringView(shown).left(column));
}

// A binary search finds the last column whose advance is at most x. The nearer edge of that
// character then wins, and a surrogate pair counts as one. Points above the widget go to the
// start; points below go to the end of the last line.
AssistantCodeText::Place AssistantCodeText::placeAt(const QPoint &point) const
{
    const qsizetype count = qsizetype(m_lines.size());
    const qsizetype line = std::clamp<qsizetype>(qsizetype(std::floor(point.y() / m_step)), 0, count - 1);
    const QString &shown = m_lines[std::size_t(line)];
    if (point.y() < 0)
        return {0, 0};
    if (point.y() >= height())
        return {count - 1, m_lines.back().size()};
    // The cursor goes between two characters: the nearer edge of the
    // character under the point, never inside a surrogate pair.
    qsizetype low = 0;
    qsizetype high = shown.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (advanceTo(line, middle) <= point.x())
            low = middle;
        else
            high = middle - 1;
    }
    qsizetype column = low;
    if (column < shown.size()) {
        qsizetype next = column + 1;
        if (shown[column].isHighSurrogate() && next < shown.size())
            ++next;
        if (point.x() - advanceTo(line, column) > advanceTo(line, next) - point.x())
            column = next;
    }
    if (column > 0 && column < shown.size() && shown[column].isLowSurrogate())
        --column;
    return {line, column};
}

void AssistantCodeText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Place place = placeAt(event->position().toPoint());
    m_cursor = place;
    // Shift keeps the anchor, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = place;
    update();
}

void AssistantCodeText::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const Place place = placeAt(event->position().toPoint());
    // A drag that stays on the same place repaints nothing.
    if (place == m_cursor)
        return;
    m_cursor = place;
    update();
}

void AssistantCodeText::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The word under the point: letters, digits and underscores.
    const Place place = placeAt(event->position().toPoint());
    const QString &line = m_lines[std::size_t(place.line)];
    const auto word = [&line](qsizetype i) { return line[i].isLetterOrNumber() || line[i] == u'_'; };
    qsizetype start = place.column;
    qsizetype end = place.column;
    // On a non-word character with no word before it, start equals end and the selection is empty.
    while (start > 0 && word(start - 1))
        --start;
    while (end < line.size() && word(end))
        ++end;
    m_anchor = {place.line, start};
    m_cursor = {place.line, end};
    update();
}

void AssistantCodeText::keyPressEvent(QKeyEvent *event)
{
    // The platform's copy and select-all shortcuts act here; other keys go to QWidget.
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AssistantCodeText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes every advance and the row step, so all lines are measured again.
        takeFont();
        measureAll();
        grow();
        update();
    }
}

void AssistantCodeText::selectAll()
{
    m_anchor = {};
    m_cursor = {qsizetype(m_lines.size()) - 1, m_lines.back().size()};
    update();
}

QString AssistantCodeText::selectedText() const
{
    // Joins shown lines with line feeds, so tabs come out as spaces and every line end as a single
    // line feed.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    if (from == to)
        return QString();
    if (from.line == to.line)
        return m_lines[std::size_t(from.line)].mid(from.column, to.column - from.column);
    QString text = m_lines[std::size_t(from.line)].mid(from.column);
    for (qsizetype n = from.line + 1; n < to.line; ++n)
        text += u'\n' + m_lines[std::size_t(n)];
    text += u'\n' + m_lines[std::size_t(to.line)].left(to.column);
    return text;
}

void AssistantCodeText::copySelection() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was, unlike the card's copy, which clears it
    // first.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
}

} // namespace ovix
