/*
 * Lays out a horizontal row of fixed 24-point swatch buttons: no colour first, then each
 * LabelColor, then a stretch. The row holds the selection and the tokens, and restyle() pushes
 * both to every button through setLook, which sets the checked and chosen state and repaints. A
 * click calls the Choose callback and then restyles from the row's own selection. The chosen
 * swatch therefore moves only once the owner calls setSelection.
 */
#include "UI/Workspace/LabelColorSwatches.h"

#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ovix {

LabelSwatchButton::LabelSwatchButton(const std::optional<LabelColor> &color, QWidget *parent)
    : QAbstractButton(parent), m_color(color)
{
    setFixedSize(kSide, kSide);
    const QString label = color ? name(*color) : QStringLiteral("Sem cor");
    setToolTip(label);
    setAccessibleName(label);
    setCheckable(true);
}

void LabelSwatchButton::setLook(bool chosen, const ThemeTokens &tokens)
{
    m_chosen = chosen;
    m_tokens = tokens;
    setChecked(chosen);
    update();
}

void LabelSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An 18-point face centred in the 24-point button, leaving 3 points on each side for the
    // selection ring at the edge.
    const QRectF face(3, 3, 18, 18);
    if (m_color) {
        const ThemeColor fill = swatch(*m_color, m_tokens.isDark);
        painter.setBrush(toQColor(fill));
        painter.setPen(QPen(QColor(0, 0, 0, qRound(0.14 * 255)), 0.5));
        // A quarter-point inset so the 0.5-wide rim stays inside the face.
        painter.drawEllipse(face.adjusted(0.25, 0.25, -0.25, -0.25));
        if (m_chosen) {
            QRectF mark(0, 0, 9, 9);
            mark.moveCenter(face.center());
            // A 9-point check at the face centre in the swatch's readableOn colour, so it shows on
            // light and dark fills alike.
            paintWorkspaceSymbol(painter, WorkspaceSymbol::checkmark, mark, toQColor(fill.readableOn()), 1.8);
        }
    } else {
        // The no-colour face has no fill, only the slashed circle in secondary text.
        paintWorkspaceSymbol(painter, WorkspaceSymbol::circleSlash, face.adjusted(0.5, 0.5, -0.5, -0.5),
                             toQColor(m_tokens.textSecondary), 1.0);
    }
    if (m_chosen) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(toQColor(m_tokens.textPrimary), 2));
        // Inset by 1 so the 2-point pen, centred on the path, ends at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

LabelColorSwatches::LabelColorSwatches(const std::optional<LabelColor> &selection, Choose choose, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_choose(std::move(choose))
{
    setAccessibleName(QStringLiteral("Cor"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto add = [&](const std::optional<LabelColor> &color) {
        auto *button = new LabelSwatchButton(color, this);
        // Each button captures its own colour by value.
        connect(button, &QAbstractButton::clicked, this, [this, color] {
            if (m_choose)
                m_choose(color);
            restyle(); // a click on the chosen swatch changes nothing
        });
        layout->addWidget(button);
        m_buttons.append(button);
    };
    add(std::nullopt);
    for (LabelColor color : allCases<LabelColor>())
        add(color);
    layout->addStretch(1);
    restyle();
}

void LabelColorSwatches::setSelection(const std::optional<LabelColor> &selection)
{
    m_selection = selection;
    restyle();
}

void LabelColorSwatches::setTokens(const ThemeTokens &tokens)
{
    m_tokens = tokens;
    restyle();
}

void LabelColorSwatches::restyle()
{
    // Chosen by equality with m_selection, so nullopt chooses the no-colour button. Every button
    // gets the same tokens.
    for (LabelSwatchButton *button : std::as_const(m_buttons))
        button->setLook(button->color() == m_selection, m_tokens);
}

} // namespace ovix
