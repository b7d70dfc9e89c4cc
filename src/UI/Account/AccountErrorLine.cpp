/*
 * A QLabel that shows one optional failure message in a block whose height is always m_lines text
 * lines, plus an accessibility factory that reads the message as the label's name and marks the
 * label invisible while there is none. setMessage stores the message, mirrors it into the tooltip
 * and accessible description, then calls layoutText to fit it to the current width. Resizes and
 * font changes call layoutText again, because both the width and the line metrics it depends on
 * have changed.
 */
#include "UI/Account/AccountErrorLine.h"

#include "UI/Composer/LineLimit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace ovix {

namespace {

// A blank line stays out of the screen reader's way; a failure reads as
// what it says.
class AccountErrorLineAccessible final : public QAccessibleWidget
{
public:
    explicit AccountErrorLineAccessible(AccountErrorLine *line) : QAccessibleWidget(line, QAccessible::StaticText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (!line()->message())
            state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return line()->message().value_or(QString());
        return QAccessibleWidget::text(kind);
    }

private:
    AccountErrorLine *line() const { return static_cast<AccountErrorLine *>(widget()); }
};

QAccessibleInterface *accountErrorLineAccessible(const QString &className, QObject *object)
{
    // Only this class is matched, by its meta-object class name; returning null for every other
    // object leaves them to the other installed factories.
    if (className == QLatin1String("ovix::AccountErrorLine") && object && object->isWidgetType())
        return new AccountErrorLineAccessible(static_cast<AccountErrorLine *>(object));
    return nullptr;
}

} // namespace

// The line count is clamped to at least one, so a caller passing 0 or a negative count still gets
// a single reserved line.
AccountErrorLine::AccountErrorLine(int lines, QWidget *parent) : QLabel(parent), m_lines(std::max(1, lines))
{
    // A function-local static runs its initializer once per process, so the factory is installed
    // by the first constructed line only.
    static const bool installed = [] {
        QAccessible::installFactory(accountErrorLineAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // The message comes from outside (the backend, the system): never
    // guessed as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::NoFocus);
    // Width is ignored so a long message never widens the form; the fixed height comes from
    // sizeHint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layoutText();
}

void AccountErrorLine::setMessage(const std::optional<QString> &message)
{
    // An unchanged message skips the tooltip update and the relayout.
    if (message == m_message)
        return;
    m_message = message;
    setToolTip(m_message.value_or(QString()));
    setAccessibleDescription(m_message.value_or(QString()));
    layoutText();
}

QSize AccountErrorLine::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The height is line spacing times the line count plus the vertical margins: 16 px spacing, 2
    // lines and no margins give 32 px.
    return {0, fontMetrics().lineSpacing() * m_lines + margins.top() + margins.bottom()};
}

QSize AccountErrorLine::minimumSizeHint() const
{
    // The minimum equals the hint so a layout cannot squeeze the reserved lines.
    return sizeHint();
}

void AccountErrorLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    layoutText();
}

void AccountErrorLine::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // sizeHint depends on the font's line spacing, so the layout must ask for it again.
        updateGeometry();
        layoutText();
    }
}

void AccountErrorLine::layoutText()
{
    if (!m_message) {
        // A space, not nothing, so the line keeps its height wherever it
        // stands.
        setText(QStringLiteral(" "));
        return;
    }
    // The copy is flattened, not m_message itself, so the tooltip and the accessible name keep the
    // original line breaks.
    const QString flat = QString(*m_message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(limitedLines(flat, font(), contentsRect().width(), m_lines).join(QLatin1Char('\n')));
}

} // namespace ovix
