/*
 * Runs the in-place rename editor. When shown, it takes focus with the whole title selected, and
 * it trims text to the label limit on every change. Return, Esc, focus loss and hiding all pass
 * through end, which emits ended only the first time. Return and Esc give the keyboard back to the
 * tab; focus loss and hiding do not. The field paints its own rounded box behind the text.
 */
#include "UI/Workspace/TabNameField.h"

#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"
#include "Workspace/LabelName.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace ovix {

TabNameField::TabNameField(const QString &original, qreal fontSize, int width, const ThemeTokens &tokens,
                           QWidget *parent)
    : QLineEdit(original, parent), m_original(original), m_tokens(tokens)
{
    setFrame(false);
    setPlaceholderText(QStringLiteral("Nome da aba"));
    setToolTip(QStringLiteral("Return mantém o nome · Esc cancela · vazio volta ao nome do terminal"));
    setAccessibleName(QStringLiteral("Nome da aba"));
    setAccessibleDescription(
        QStringLiteral("Return mantém o nome; Esc cancela; deixe vazio para usar o nome do terminal."));
    QFont font = TextSize::sized(this->font(), fontSize);
    setFont(font);
    setTextMargins(kHorizontalPadding, 1, kHorizontalPadding, 1);
    // The fixed width adds the text margins on both sides, so width is the room left for text; for
    // example, a width of 120 gives 128.
    setFixedWidth(width + 2 * kHorizontalPadding);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, toQColor(tokens.textPrimary));
    // A transparent base lets the rounded box painted in paintEvent show instead of the line
    // edit's own fill.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, toQColor(tokens.textSecondary));
    setPalette(palette);
    connect(this, &QLineEdit::textChanged, this, &TabNameField::limit);
    connect(this, &QLineEdit::returnPressed, this, [this] { finish(true); });
}

void TabNameField::limit()
{
    const QString cut = LabelName::limited(text());
    // Resetting only when the cut differs stops the textChanged that setText emits from looping:
    // the second pass finds equal sizes.
    if (cut.size() != text().size())
        setText(cut);
}

void TabNameField::end(const Ending &ending)
{
    // m_ended turns every later path into a no-op, such as the hide that follows a Return.
    if (m_ended)
        return;
    m_ended = true;
    emit ended(ending);
}

void TabNameField::finish(bool returnsKeyboard)
{
    const QString current = text();
    // Text equal to the original reports no new name, so the strip leaves the title as it is.
    end({current == m_original ? std::nullopt : std::optional<QString>(current), returnsKeyboard});
}

void TabNameField::cancel()
{
    end({std::nullopt, true});
}

void TabNameField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TabNameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The window going to the background, or the field's own context menu,
    // takes the focus only for a while: the edit goes on when it comes back.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    finish(false);
}

void TabNameField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TabNameField::hideEvent(QHideEvent *event)
{
    // Finishing before the base hide means a field that disappears with its chip still reports its
    // text.
    finish(false);
    QLineEdit::hideEvent(event);
}

void TabNameField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Insetting by 0.75 keeps the 1.5-pixel pen, which is centred on the path, inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        shape.addRoundedRect(box, 4, 4);
        painter.fillPath(shape, toQColor(m_tokens.background));
        painter.setPen(QPen(toQColor(m_tokens.accent), 1.5));
        painter.drawPath(shape);
    }
    // The painter is closed in its own scope before the base class paints the text with a painter
    // of its own.
    QLineEdit::paintEvent(event);
}

} // namespace ovix
