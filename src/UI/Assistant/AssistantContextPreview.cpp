/*
 * Builds and places the popover that shows one chip's exact context text. The constructor takes
 * the build's item for `kind`, fills a header with its size, a truncation mark and a
 * masked-secrets count (each hidden when it does not apply), puts the text in a read-only
 * monospaced editor inside a rounded well, and adds a warning row whose visibility
 * setSecretsHidden controls. present sizes the popover, fits it inside the anchor's window and
 * screen, records where the arrow falls, and shows it. outline gives the shape used both for the
 * window mask and for painting, so both follow m_arrowX and the current size. Hiding hands off to
 * `closed` at most once.
 */
#include "UI/Assistant/AssistantContextPreview.h"

#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantContextTexts.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ThemedView.h"
#include "UI/ThemeScope.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

namespace {

// Pixel size of every label and of the monospaced text in the popover.
constexpr qreal kPreviewTextPixels = 12;
// Fixed well height: longer text scrolls inside the editor instead of making the popover taller.
constexpr int kTextHeight = 220;
constexpr qreal kBodyRadius = 10;

QLabel *previewLabel(const QString &text, QWidget *parent)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    setTextSize(item, kPreviewTextPixels);
    return item;
}

// The text's well: a rounded rectangle in the terminal's background.
class TextWell final : public QWidget
{
public:
    // Paints only the rounded fill; the editor inside uses the same colour as its Base, so the two
    // read as one surface.
    TextWell(const QColor &fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    QColor m_fill;
};

} // namespace

AssistantContextPreview::AssistantContextPreview(const AssistantContextBuild &read, AssistantContextKind kind,
                                                 bool secretsHidden, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_kind(kind)
{
    // Qt::Popup closes on a click outside, and with this attribute any close, Escape's included,
    // also deletes the popover.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);
    const ThemeTokens tokens = ThemeScope::tokensFor(parent);
    const QColor secondary = toQColor(tokens.textSecondary);
    const QColor warning = toQColor(tokens.warning);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(tokens.surface));
    palette.setColor(QPalette::WindowText, toQColor(tokens.textPrimary));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    // The bottom margin also clears the arrow, which is drawn inside the widget below the body.
    layout->setContentsMargins(12, 12, 12, 12 + kArrowHeight);
    layout->setSpacing(8);

    // Null when the build has nothing for `kind`; then the size, truncation and secrets labels
    // stay hidden and the text shows previewText's fallback.
    const AssistantContextBuild::Item *item = read.item(kind);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = previewLabel(QStringLiteral("Vai com a mensagem"), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_size = previewLabel(item ? AssistantContextBuilder::sizeText(item->bytes) : QString(), this);
    setTextColor(m_size, secondary);
    m_size->setVisible(item);
    header->addWidget(m_size);
    m_truncated = previewLabel(QStringLiteral("truncado"), this);
    setTextColor(m_truncated, warning);
    m_truncated->setVisible(item && item->wasTruncated);
    header->addWidget(m_truncated);
    m_secrets = previewLabel(item && item->maskedSecrets > 0 ? AssistantContextBuilder::secretsText(item->maskedSecrets)
                                                      : QString(),
                      this);
    setTextColor(m_secrets, secondary);
    m_secrets->setVisible(item && item->maskedSecrets > 0);
    header->addWidget(m_secrets);
    layout->addLayout(header);

    auto *well = new TextWell(toQColor(tokens.background), this);
    well->setFixedHeight(kTextHeight);
    auto *wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(8, 8, 8, 8);
    m_text = new QPlainTextEdit(well);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long unbroken runs such as paths or hashes break anywhere, since horizontal scrolling is
    // switched off below.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont fixed = TextSize::monospaced(kPreviewTextPixels);
    m_text->setFont(fixed);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::Base, toQColor(tokens.background));
    textPalette.setColor(QPalette::Text, toQColor(tokens.textPrimary));
    textPalette.setColor(QPalette::Highlight, toQColor(tokens.selection));
    textPalette.setColor(QPalette::HighlightedText, toQColor(tokens.selectionText));
    m_text->setPalette(textPalette);
    // No document margin: the well's own 8 px margins are the only inset.
    m_text->document()->setDocumentMargin(0);
    // Terminal text is shown as it is, never as markup.
    m_text->setPlainText(AssistantContextTexts::previewText(read, kind));
    wellLayout->addWidget(m_text);
    layout->addWidget(well);

    m_warning = new QWidget(this);
    auto *warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(5);
    auto *symbol = new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), 12, m_warning);
    symbol->set(QStringLiteral("exclamationmark.triangle"), 12, warning);
    warningLayout->addWidget(symbol);
    m_warningText = previewLabel(AssistantContextTexts::secretsNotHiddenWarning(), m_warning);
    setTextColor(m_warningText, warning);
    warningLayout->addWidget(m_warningText, 1);
    layout->addWidget(m_warning);
    // Runs once every child exists, so the adjustSize inside it measures the whole popover.
    setSecretsHidden(secretsHidden);
    setAccessibleName(QStringLiteral("Vai com a mensagem"));
}

void AssistantContextPreview::setSecretsHidden(bool hidden)
{
    m_warning->setVisible(!hidden);
    // The height grows or shrinks by the warning row; while shown, resizeEvent then renews the
    // mask to match.
    adjustSize();
}

void AssistantContextPreview::present(QWidget *anchor)
{
    // Sized first, because the vertical placement below reads height().
    adjustSize();
    // Midpoint of the anchor's top edge, in global coordinates; the arrow tip points at it.
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    // Inside the anchor's window, a little way in from its edges, and on
    // its screen.
    constexpr int kEdge = 8;
    QRect room = anchor->window()->geometry().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    if (QScreen *screen = anchor->screen())
        room = room.isValid() ? room.intersected(screen->availableGeometry()) : screen->availableGeometry();
    // Centres the popover on top.x() within `room`; for example, with room from 8 to 1000 and
    // top.x() 1000, 1000 − 230 = 770 is clamped to 1001 − 460 = 541. When the room is narrower
    // than kWidth, the left edge wins.
    const int x = std::clamp(top.x() - kWidth / 2, room.left(), std::max(room.left(), room.right() + 1 - kWidth));
    // The popover's bottom meets the anchor's top; with too little room above, it is pushed down
    // to room.top() and may cover the anchor.
    const int y = std::max(room.top(), top.y() - height());
    // Arrow position inside the popover, at least 16 px from each side to clear the rounded
    // corners; in the example above, 1000 − 541 = 459 becomes 444.
    m_arrowX = std::clamp(top.x() - x, 16, kWidth - 16);
    move(x, y);
    // The mask trims the window to the body and arrow; it is set here because only now are
    // m_arrowX and the size final.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
    // The text takes the keys, so Escape reaches the popover first hand.
    m_text->setFocus(Qt::PopupFocusReason);
}

QPainterPath AssistantContextPreview::outline() const
{
    // The body stops kArrowHeight above the bottom, leaving that strip for the arrow.
    const QRectF body(0, 0, width(), height() - kArrowHeight);
    QPainterPath path;
    path.addRoundedRect(body, kBodyRadius, kBodyRadius);
    QPainterPath arrow;
    // The triangle's base starts one pixel inside the body and reaches kArrowHeight + 1 to each
    // side of m_arrowX, so the union with the body shows no seam; its tip is at the widget's
    // bottom edge.
    arrow.moveTo(m_arrowX - kArrowHeight - 1, body.bottom() - 1);
    arrow.lineTo(m_arrowX, height());
    arrow.lineTo(m_arrowX + kArrowHeight + 1, body.bottom() - 1);
    arrow.closeSubpath();
    return path.united(arrow);
}

void AssistantContextPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens tokens = ThemeScope::tokensFor(parentWidget());
    painter.setPen(QPen(toQColor(tokens.separator), 1));
    painter.setBrush(toQColor(tokens.surface));
    // The half-pixel shift puts the 1 px pen on pixel centres, so the border draws crisp.
    painter.drawPath(outline().translated(0.5, 0.5));
}

void AssistantContextPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void AssistantContextPreview::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // std::exchange empties `closed` before calling it, so it runs at most once even if the
    // popover hides again or the callback itself causes a hide.
    if (auto done = std::exchange(closed, nullptr))
        done();
}

void AssistantContextPreview::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // A hidden popover needs no mask; present sets one when it shows.
    if (isVisible())
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

} // namespace ovix
