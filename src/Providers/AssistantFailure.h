#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace ovix {

// Why an assistant provider failed, with the Portuguese text the
// conversation shows. A plain value, usable from any thread; equal when the
// case and its payload are equal.
class AssistantFailure
{
public:
    struct Message {
        QString text; // a complete text for the user
        friend bool operator==(const Message &, const Message &) = default;
    };
    struct Setup {
        QString text; // what the user has to configure
        friend bool operator==(const Setup &, const Setup &) = default;
    };
    struct Http {
        int status = 0;
        std::optional<QString> detail; // the provider's own message, cleaned
        friend bool operator==(const Http &, const Http &) = default;
    };
    struct OVIXAI {
        int status = 0; // a refused answer of our own service
        friend bool operator==(const OVIXAI &, const OVIXAI &) = default;
    };
    struct InvalidResponse {
        friend bool operator==(const InvalidResponse &, const InvalidResponse &) = default;
    };
    struct InterruptedStream {
        friend bool operator==(const InterruptedStream &, const InterruptedStream &) = default;
    };
    struct RequestTooLarge {
        friend bool operator==(const RequestTooLarge &, const RequestTooLarge &) = default;
    };
    using Payload = std::variant<Message, Setup, Http, OVIXAI, InvalidResponse, InterruptedStream, RequestTooLarge>;

    static AssistantFailure message(QString text) { return AssistantFailure(Message{std::move(text)}); }
    static AssistantFailure setup(QString text) { return AssistantFailure(Setup{std::move(text)}); }
    static AssistantFailure http(int status, std::optional<QString> detail = std::nullopt)
    {
        return AssistantFailure(Http{status, std::move(detail)});
    }
    static AssistantFailure ovixAI(int status) { return AssistantFailure(OVIXAI{status}); }
    static AssistantFailure invalidResponse() { return AssistantFailure(InvalidResponse{}); }
    static AssistantFailure interruptedStream() { return AssistantFailure(InterruptedStream{}); }
    static AssistantFailure requestTooLarge() { return AssistantFailure(RequestTooLarge{}); }

    const Payload &payload() const { return m_payload; }
    template <class C>
    const C *as() const
    {
        return std::get_if<C>(&m_payload);
    }

    // The text the user sees.
    QString errorDescription() const;

    // The message of a provider's error body ({"error": {"message": text}}),
    // fit to be shown: every secret of 8 characters or more replaced by
    // "[chave]", runs of white space made one space, cut at 300 characters
    // with "…". None for a body over 65,536 bytes, one of another shape, or
    // an empty message.
    static std::optional<QString> providerMessage(const QByteArray &body, const QStringList &secrets);

    friend bool operator==(const AssistantFailure &, const AssistantFailure &) = default;

private:
    explicit AssistantFailure(Payload payload)
        : m_payload(std::move(payload))
    {
    }

    Payload m_payload;
};

} // namespace ovix
