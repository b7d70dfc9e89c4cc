/*
 * Builds and drives the single row above the input bar. The static helpers choose what the row
 * shows (error over note over the agent's line) and map its kind to a symbol, a tint and
 * screen-reader text. follow subscribes to three controller signals, and each one re-reads all
 * three values through followController, which passes the chosen row to setRow. setRow updates the
 * label, the remedy slot and the accessible name, then restyle colours the symbol from the current
 * theme tokens.
 */
#include "UI/Composer/AgentLineView.h"

#include "Assistant/AssistantController.h"
#include "UI/ThemeScope.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ovix {

namespace {
// Caps the label at three line spacings, so longer wrapped text does not make the row taller.
constexpr int kAgentLineMaximumLines = 3;
} // namespace

std::optional<AgentLineView::Row> AgentLineView::row(const std::optional<QString> &error, const std::optional<QString> &note,
                                             const std::optional<Row> &agentLine)
{
    // With both an error and a note present, the error wins; with neither, agentLine is returned
    // as it is, which may itself be empty.
    if (error)
        return Row{Kind::error, *error};
    if (note)
        return Row{Kind::note, *note};
    return agentLine;
}

ComposerSymbol AgentLineView::symbol(Kind kind)
{
    switch (kind) {
    case Kind::error: return ComposerSymbol::warningTriangle;
    case Kind::note: return ComposerSymbol::infoCircle;
    // Answers and questions share one symbol and one tint; only accessibleText tells them apart.
    case Kind::answer:
    case Kind::question: return ComposerSymbol::sparkles;
    }
    return ComposerSymbol::sparkles;
}

AgentLineView::Tint AgentLineView::tint(Kind kind)
{
    switch (kind) {
    case Kind::error: return Tint::warning;
    case Kind::note: return Tint::textSecondary;
    case Kind::answer:
    case Kind::question: return Tint::accent;
    }
    return Tint::accent;
}

QString AgentLineView::accessibleText(const Row &row)
{
    switch (row.kind) {
    case Kind::answer: return QStringLiteral("Resposta do agente: ") + row.text;
    case Kind::question: return QStringLiteral("Pergunta do agente: ") + row.text;
    case Kind::error:
    case Kind::note: return row.text;
    }
    return row.text;
}

AgentLineView::AgentLineView(const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_symbol(new SymbolView(ComposerSymbol::sparkles, 12, this)), m_text(new QLabel(this)),
      m_remedies(new QWidget(this)), m_conversation(new QPushButton(QStringLiteral("ver conversa"), this))
{
    setTextSize(this, 12);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 0);
    layout->setSpacing(8);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * kAgentLineMaximumLines);
    layout->addWidget(m_text, 1);
    auto *remedies = new QHBoxLayout(m_remedies);
    remedies->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until setRow receives an error row.
    m_remedies->setVisible(false);
    layout->addWidget(m_remedies, 0, Qt::AlignTop);
    m_conversation->setFlat(true);
    m_conversation->setAutoDefault(false);
    m_conversation->setToolTip(withKey(QStringLiteral("Abre o painel do Assistente"), keys.toggleAssistant));
    layout->addWidget(m_conversation, 0, Qt::AlignTop);
    connect(m_conversation, &QPushButton::clicked, this, [this] {
        if (showConversation)
            showConversation();
    });
    // Starts with no row, so the label, remedies and accessible name begin in agreement and
    // restyle runs once at construction.
    setRow(std::nullopt);
}

void AgentLineView::follow(AssistantController &controller)
{
    // Removes every connection from a previously followed controller, so its signals can no longer
    // overwrite this row.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = &controller;
    connect(&controller, &AssistantController::errorChanged, this, &AgentLineView::followController);
    connect(&controller, &AssistantController::agentLineChanged, this, &AgentLineView::followController);
    connect(&controller, &AssistantController::turnStatusChanged, this, &AgentLineView::followController);
    // Shows the controller's current state at once instead of waiting for its next signal.
    followController();
}

void AgentLineView::followController()
{
    // m_controller is a QPointer, so it reads null once the controller is destroyed, and the row
    // then keeps what it last showed.
    if (!m_controller)
        return;
    std::optional<Row> line;
    if (const std::optional<AgentLine> agent = m_controller->agentLine())
        line = Row{agent->isQuestion() ? Kind::question : Kind::answer, agent->text()};
    // While a turn waits (ChatGPT retrying), its status stands as a note.
    setRow(row(m_controller->error(), m_controller->turnStatus(), line));
}

void AgentLineView::setRow(const std::optional<Row> &row)
{
    // An equal row still resets the label and restyles, because there is no early return for it.
    m_row = row;
    m_text->setText(row ? row->text : QString());
    m_remedies->setVisible(row && row->kind == Kind::error);
    setAccessibleName(row ? accessibleText(*row) : QString());
    restyle();
}

void AgentLineView::restyle()
{
    const ThemeTokens themeTokens = tokens();
    // With no row, the answer kind's accent styling applies.
    const Kind kind = m_row ? m_row->kind : Kind::answer;
    ThemeColor color = themeTokens.accent;
    switch (tint(kind)) {
    case Tint::warning: color = themeTokens.warning; break;
    case Tint::textSecondary: color = themeTokens.textSecondary; break;
    case Tint::accent: color = themeTokens.accent; break;
    }
    m_symbol->set(symbol(kind), 12, toQColor(color));
    // The text stays the primary colour for every kind; only the symbol takes the tint.
    setTextColor(m_text, toQColor(themeTokens.textPrimary));
}

} // namespace ovix
