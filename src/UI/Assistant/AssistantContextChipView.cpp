/*
 * Builds the context chip capsule and the two flat button types it is made of. The chip view puts
 * a preview button next to a remove button and paints a rounded fill behind both. The preview
 * button's face is a row of labels and symbols that let clicks pass through. The constructor
 * builds the widgets once and then calls display. Every later refresh also goes through display,
 * which sets texts, colours, visibility and the fixed size from a chip, an optional preview build
 * and theme tokens. The size follows the preview layout's hint, so display must run again after
 * any text change for the capsule to fit.
 */
#include "UI/Assistant/AssistantContextChipView.h"

#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantContextTexts.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/ThemedView.h"
#include "UI/ThemeScope.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace ovix {

namespace {

// Shared by the preview button, the remove button's frame and sizeHint, so the fill in paintEvent
// is a full capsule with a radius of 13.
constexpr int kChipHeight = 26;
// Longer folders or hosts are elided in the middle by the detail label instead of widening the
// chip.
constexpr int kDetailWidth = 150;
constexpr qreal kTextPixels = 12;

// The label ignores the mouse, so a press on it reaches the preview button it sits in.
QLabel *label(const QString &text, QWidget *parent)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    item->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextSize(item, kTextPixels);
    return item;
}

} // namespace

AssistantSymbolButton::AssistantSymbolButton(const QString &symbol, qreal side, bool bold, QSize frame, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_side(side), m_bold(bold), m_frame(frame)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The actual size equals m_frame, which sizeHint also returns, so layouts cannot stretch the
    // button away from its symbol.
    setFixedSize(frame);
}

void AssistantSymbolButton::setColor(const QColor &color)
{
    // display calls setColor on every refresh, so an unchanged colour skips the repaint.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void AssistantSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressing dims the whole symbol to 60% opacity, the button's only pressed look.
    if (isDown())
        painter.setOpacity(0.6);
    // A square of m_side is centred in the frame; for the remove button (side 9, frame 22×26) it
    // lands at x 6.5, y 8.5.
    QRectF box(0, 0, m_side, m_side);
    box.moveCenter(QRectF(rect()).center());
    paintAssistantSymbol(painter, m_symbol, box, m_color, m_bold);
}

AssistantContentButton::AssistantContentButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void AssistantContentButton::paintEvent(QPaintEvent *)
{
    // The face is the children; a press dims it a little.
    if (!isDown())
        return;
    QPainter painter(this);
    // A translucent mid-grey overlay pulls the colour toward grey, so the press shows over both
    // light and dark chip fills.
    painter.fillRect(rect(), QColor(127, 127, 127, 40));
}

AssistantContextChipView::AssistantContextChipView(const AssistantContextChip &chip, QWidget *parent)
    : QWidget(parent), m_chip(chip)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_preview = new AssistantContentButton(this);
    m_preview->setFixedHeight(kChipHeight);
    auto *face = new QHBoxLayout(m_preview);
    // There is no right margin because the remove button follows after the row spacing of 2.
    face->setContentsMargins(9, 0, 0, 0);
    face->setSpacing(5);
    m_symbol = new AssistantSymbolView(chip.symbol, 12, m_preview);
    face->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = label(chip.title, m_preview);
    face->addWidget(m_title, 0, Qt::AlignVCenter);
    // The label always exists and is shown only when display finds the chip truncated.
    m_truncated = label(QStringLiteral("truncado"), m_preview);
    face->addWidget(m_truncated, 0, Qt::AlignVCenter);
    // The symbol and the count share one box, so a single setVisible hides both. The box passes
    // clicks through like the labels.
    m_secretsBox = new QWidget(m_preview);
    m_secretsBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *secrets = new QHBoxLayout(m_secretsBox);
    secrets->setContentsMargins(0, 0, 0, 0);
    secrets->setSpacing(3);
    m_secretsSymbol = new AssistantSymbolView(QStringLiteral("eye.slash"), 12, m_secretsBox);
    secrets->addWidget(m_secretsSymbol, 0, Qt::AlignVCenter);
    m_secrets = label(QString(), m_secretsBox);
    secrets->addWidget(m_secrets, 0, Qt::AlignVCenter);
    face->addWidget(m_secretsBox, 0, Qt::AlignVCenter);
    // Folders and hosts come from outside: plain text, cut in the middle
    // where the distinctive ends stay readable.
    m_detail = new ElidedLabel(Qt::ElideMiddle, m_preview);
    m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont fixed = TextSize::monospaced(kTextPixels);
    m_detail->setFont(fixed);
    m_detail->setMaximumWidth(kDetailWidth);
    face->addWidget(m_detail, 0, Qt::AlignVCenter);
    m_preview->setToolTip(AssistantContextTexts::previewToolTip());
    m_preview->setAccessibleDescription(AssistantContextTexts::previewAccessibleHint());
    layout->addWidget(m_preview);

    // The remove button sits outside the preview button, so its clicks never open a preview.
    m_remove = new AssistantSymbolButton(QStringLiteral("xmark"), 9, true, QSize(22, kChipHeight), this);
    layout->addWidget(m_remove);

    // The chip shows at once with no preview build, using the tokens of the parent's theme scope.
    display(chip, nullptr, ThemeScope::tokensFor(parent));
}

void AssistantContextChipView::display(const AssistantContextChip &chip, const AssistantContextBuild *read,
                                    const ThemeTokens &tokens)
{
    m_chip = chip;
    const AssistantContextTexts::ChipLabel text = AssistantContextTexts::chipLabel(chip, read);
    const QColor primary = toQColor(tokens.textPrimary);
    const QColor secondary = toQColor(tokens.textSecondary);
    m_fill = toQColor(tokens.surfaceSelected);

    m_symbol->set(chip.symbol, 12, secondary);
    m_title->setText(text.title);
    QFont font = m_title->font();
    // Medium weight marks a title that chipLabel rewrote from the chip's own title, for example
    // with a size from `read`. An unchanged title stays Normal.
    font.setWeight(text.title != chip.title ? QFont::Medium : QFont::Normal);
    m_title->setFont(font);
    setTextColor(m_title, primary);
    m_truncated->setVisible(text.truncated);
    setTextColor(m_truncated, toQColor(tokens.warning));
    m_secretsBox->setVisible(!text.secrets.isEmpty());
    m_secrets->setText(text.secrets);
    m_secretsSymbol->set(QStringLiteral("eye.slash"), 12, secondary);
    setTextColor(m_secrets, secondary);
    m_detail->setFullText(chip.detail);
    // An empty detail is hidden, so the layout drops it together with its 5-pixel spacing.
    m_detail->setVisible(!chip.detail.isEmpty());
    setTextColor(m_detail, secondary);
    m_preview->setAccessibleName(AssistantContextTexts::previewAccessibleName(chip));

    m_remove->setColor(secondary);
    m_remove->setToolTip(AssistantContextTexts::removeToolTip(chip.title));
    m_remove->setAccessibleName(AssistantContextTexts::removeAccessibleName(chip.title));
    // The chip keeps its ideal size; a row wider than the room scrolls.
    m_preview->setFixedWidth(m_preview->layout()->sizeHint().width());
    // sizeHint is the preview layout width plus the 2-pixel spacing plus the remove button. For
    // example, 120 + 2 + 22 gives 144×26.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize AssistantContextChipView::sizeHint() const
{
    return {m_preview->layout()->sizeHint().width() + 2 + m_remove->sizeHint().width(), kChipHeight};
}

void AssistantContextChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    const QRectF box = QRectF(rect());
    // A radius of half the height gives semicircular ends, 13 pixels for the 26-pixel chip.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace ovix
