/*
 * Shows a connection phase as one of several rows of decreasing width, each built as a hidden
 * child group: the full sentence, a short sentence, then the spinner or lock alone. Only the
 * connecting and awaiting-answer phases build rows; any other phase builds none, so nothing shows
 * and both size hints are zero. Every resize, and every change of the elapsed text, reruns choose,
 * which shows the first row whose size hint fits the width. setPhase rebuilds all rows unless the
 * phase is still connecting to the same target, when it only moves the elapsed clock's start.
 */
#include "UI/Composer/ConnectionBarLabel.h"

#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ConnectionElapsed.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace ovix {

namespace {

// A small indeterminate progress indicator: a ring with a turning gap.
class ConnectingSpinner final : public QWidget
{
public:
    explicit ConnectingSpinner(QWidget *parent) : QWidget(parent)
    {
        // The arc is inset 2 px on each side, so the ring is drawn in the middle 10 × 10 px.
        setFixedSize(14, 14);
        m_turn.setInterval(80);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            // Steps of 30° every 80 ms: 12 steps, a full turn in 960 ms.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so hidden rows cost no repaints.
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = palette().color(QPalette::WindowText);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree; a 270° span leaves a 90° gap, and the
        // negated start moves that gap one way as m_angle grows.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_turn;
    int m_angle = 0;
};

} // namespace

ConnectionBarLabel::ConnectionBarLabel(const ConnectionPhase &phase, QWidget *parent) : ThemedView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_phase = phase;
    rebuild();
}

void ConnectionBarLabel::setPhase(const ConnectionPhase &phase)
{
    if (phase == m_phase)
        return;
    // Compares which alternative of the phase's variant is held, not its contents.
    const bool sameKind = phase.value().index() == m_phase.value().index();
    const auto *before = std::get_if<ConnectionPhase::Connecting>(&m_phase.value());
    const auto *after = std::get_if<ConnectionPhase::Connecting>(&phase.value());
    m_phase = phase;
    // The same attempt keeps its views, so the elapsed time keeps counting.
    if (sameKind && before && after && before->attempt.target == after->attempt.target && m_elapsed) {
        m_elapsed->setSince(after->attempt.since);
        return;
    }
    rebuild();
}

// Appends the text to m_texts in the same order the caller appends the group to m_variants, so
// both lists share an index. m_elapsed is set only for the row asking for elapsed time.
QWidget *ConnectionBarLabel::variant(const QString &text, bool spinner, bool elapsedSince, Instant since)
{
    auto *group = new QWidget(this);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (spinner)
        row->addWidget(new ConnectingSpinner(group));
    else
        row->addWidget(new SymbolView(ComposerSymbol::lock, 12, group));
    if (!text.isEmpty()) {
        auto *label = new ElidedLabel(Qt::ElideMiddle, group);
        label->setFullText(text);
        row->addWidget(label);
    }
    if (elapsedSince) {
        m_elapsed = new ConnectionElapsed(since, group);
        row->addWidget(m_elapsed);
        // The elapsed text changes the first row's width (from nothing to "12 s", say), so the
        // size hint and the chosen row must be redone.
        connect(m_elapsed, &ConnectionElapsed::textChanged, this, [this] {
            updateGeometry();
            choose();
        });
    }
    row->addStretch(1);
    group->hide();
    m_texts.append(text);
    return group;
}

void ConnectionBarLabel::rebuild()
{
    // Deleting the groups deletes their children, m_elapsed among them, which is why it is reset
    // below.
    qDeleteAll(m_variants);
    m_variants.clear();
    m_texts.clear();
    m_elapsed = nullptr;
    m_shown = -1;
    if (const auto *connecting = std::get_if<ConnectionPhase::Connecting>(&m_phase.value())) {
        const ConnectionAttempt &attempt = connecting->attempt;
        m_variants.append(variant(QStringLiteral("Conectando a ") + attempt.target + QStringLiteral("…"), true, true,
                                  attempt.since));
        m_variants.append(variant(QStringLiteral("Conectando…"), true, false, {}));
        m_variants.append(variant(QString(), true, false, {}));
    } else if (std::holds_alternative<ConnectionPhase::AwaitingAnswer>(m_phase.value())) {
        m_variants.append(variant(QStringLiteral("Aguardando sua resposta no terminal"), false, false, {}));
        m_variants.append(variant(QStringLiteral("Aguardando sua resposta"), false, false, {}));
        m_variants.append(variant(QString(), false, false, {}));
    }
    const QString sentence = m_phase.text().value_or(QString());
    setToolTip(sentence);
    setAccessibleName(sentence);
    restyle();
    updateGeometry();
    choose();
}

void ConnectionBarLabel::choose()
{
    // Starts at the last, narrowest row, so it shows even when nothing fits. With widths 320, 150
    // and 20 in a 200 px label, the loop picks 1.
    int chosen = m_variants.isEmpty() ? -1 : int(m_variants.size()) - 1;
    for (int i = 0; i < m_variants.size(); ++i) {
        if (m_variants.at(i)->sizeHint().width() <= width()) {
            chosen = i;
            break;
        }
    }
    m_shown = chosen;
    for (int i = 0; i < m_variants.size(); ++i) {
        QWidget *group = m_variants.at(i);
        if (i == chosen) {
            // The row is centred and never taller than the label: in a 30 px label an 18 px row
            // sits at y 6.
            const int height = std::min(this->height(), group->sizeHint().height());
            group->setGeometry(0, (this->height() - height) / 2, width(), height);
        }
        group->setVisible(i == chosen);
    }
}

QString ConnectionBarLabel::shownText() const
{
    // m_shown is -1 only when there are no rows.
    return m_shown < 0 ? QString() : m_texts.at(m_shown);
}

QSize ConnectionBarLabel::sizeHint() const
{
    return m_variants.isEmpty() ? QSize(0, 0) : m_variants.first()->sizeHint();
}

QSize ConnectionBarLabel::minimumSizeHint() const
{
    return m_variants.isEmpty() ? QSize(0, 0) : m_variants.last()->sizeHint();
}

void ConnectionBarLabel::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    choose();
}

void ConnectionBarLabel::restyle()
{
    // Recolours every symbol in every row, keeping its symbol and size.
    const QColor secondary = toQColor(tokens().textSecondary);
    setTextColor(this, secondary);
    for (SymbolView *symbol : findChildren<SymbolView *>())
        symbol->set(symbol->symbol(), symbol->side(), secondary);
}

} // namespace ovix
