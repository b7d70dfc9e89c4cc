/*
 * Builds the find bar: a query field, a label for the match count, and next, previous and close
 * buttons, each turned into a signal for the owner. The owner runs the search and reports back
 * through setSummary. An event filter on the line edit maps Return and Shift+Return to next and
 * previous, and Escape to close.
 */
#include "Engine/Widget/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace ovix::engine {

namespace {

QToolButton *makeButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &fallback,
                        const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    // Falls back to a text glyph when the style has no such icon.
    if (button->icon().isNull())
        button->setText(fallback);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // The buttons take no focus, so clicking them leaves typing in the query field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);

    m_query = new QLineEdit(this);
    m_query->setPlaceholderText(QStringLiteral("Buscar"));
    m_query->setClearButtonEnabled(true);
    m_query->setMinimumWidth(180);
    m_query->installEventFilter(this);

    m_summary = new QLabel(this);
    m_summary->setMinimumWidth(60);
    // "Next" searches on toward older output, up the screen.
    m_next = makeButton(this, QStyle::SP_ArrowUp, QStringLiteral("↑"), QStringLiteral("Próximo"));
    m_previous = makeButton(this, QStyle::SP_ArrowDown, QStringLiteral("↓"), QStringLiteral("Anterior"));
    m_close = makeButton(this, QStyle::SP_TitleBarCloseButton, QStringLiteral("×"), QStringLiteral("Fechar"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_query);
    layout->addWidget(m_summary);
    layout->addWidget(m_next);
    layout->addWidget(m_previous);
    layout->addWidget(m_close);

    connect(m_query, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeRequested);
    adjustSize();
}

QString FindBar::query() const
{
    return m_query->text();
}

void FindBar::setQuery(const QString &query)
{
    // Signals are blocked so a query set from outside does not emit queryChanged.
    const QSignalBlocker blocker(m_query);
    m_query->setText(query);
}

void FindBar::setSummary(int index, int total)
{
    // An empty query clears the label whatever the counts; otherwise index 2 and total 5 read "2
    // de 5".
    if (m_query->text().isEmpty())
        m_summary->clear();
    else if (total == 0)
        m_summary->setText(QStringLiteral("Nenhum resultado"));
    else
        m_summary->setText(QStringLiteral("%1 de %2").arg(index).arg(total));
    // Navigation is disabled when nothing matches.
    m_previous->setEnabled(total > 0);
    m_next->setEnabled(total > 0);
}

QString FindBar::summaryText() const
{
    return m_summary->text();
}

void FindBar::focusQuery()
{
    m_query->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets the next keystroke replace the previous query.
    m_query->selectAll();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // Returning true keeps the key from reaching the line edit.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace ovix::engine
