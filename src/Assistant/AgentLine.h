#pragma once

#include "Models/ChatMessage.h"

#include <QString>

#include <optional>

namespace ovix {

// The agent's latest answer as the short line under the terminal: at most
// three lines, marked as a question when the answer ended by asking one.
// A plain value, any thread.
class AgentLine
{
public:
    enum class Kind : std::uint8_t { answer, question };

    static AgentLine answer(QString text) { return AgentLine(Kind::answer, std::move(text)); }
    static AgentLine question(QString text) { return AgentLine(Kind::question, std::move(text)); }

    // The line of an assistant text message; none for any other message or
    // an answer that is blank.
    static std::optional<AgentLine> after(const ChatMessage &message);
    // White space and newlines, closing brackets, emphasis marks, the
    // backtick and closing quotes: what may stand after a question mark.
    static bool isClosingMark(char32_t c);

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    bool isQuestion() const { return m_kind == Kind::question; }

    friend bool operator==(const AgentLine &, const AgentLine &) = default;

private:
    AgentLine(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

} // namespace ovix
