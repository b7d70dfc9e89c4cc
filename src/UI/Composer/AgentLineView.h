#pragma once

#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ovix {

class AssistantController;

// The one row over the input bar that sums up the agent working inline:
// the assistant's error (with its remedies), else a note (what the running
// turn waits for), else the agent's last answer or question; and "ver
// conversa", which opens the panel. Main thread.
class AgentLineView final : public ThemedView
{
    Q_OBJECT

public:
    enum class Kind : std::uint8_t { error, note, answer, question };
    enum class Tint : std::uint8_t { warning, textSecondary, accent };

    struct Row {
        Kind kind = Kind::answer;
        QString text;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // The first row that applies: error, then note, then the agent's line.
    static std::optional<Row> row(const std::optional<QString> &error, const std::optional<QString> &note,
                                  const std::optional<Row> &agentLine);
    static ComposerSymbol symbol(Kind kind);
    static Tint tint(Kind kind);
    // What a screen reader reads for the row.
    static QString accessibleText(const Row &row);

    explicit AgentLineView(const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    // Follows the controller's error, its turn's status and its agent line
    // (its answers).
    void follow(AssistantController &controller);
    void setRow(const std::optional<Row> &row);
    const std::optional<Row> &shownRow() const { return m_row; }

    // Where the error remedies go; empty until the assistant's views fill it.
    QWidget *remedySlot() const { return m_remedies; }
    QPushButton *conversationButton() const { return m_conversation; }
    QLabel *textLabel() const { return m_text; }

    // "ver conversa": show the assistant panel.
    std::function<void()> showConversation;

protected:
    void restyle() override;

private:
    void followController();

    std::optional<Row> m_row;
    QPointer<AssistantController> m_controller;
    SymbolView *m_symbol;
    QLabel *m_text;
    QWidget *m_remedies;
    QPushButton *m_conversation;
};

} // namespace ovix
