/*
 * Turns each failure kind into the text the user sees, and pulls a short message out of a
 * provider's error body. errorDescription visits the payload variant. Provider HTTP failures go
 * through httpText, and failures of the own AI service through ovixAIText. providerMessage reads
 * error.message from a JSON body, masks the given secrets, rejoins its words and cuts the result
 * to a fixed number of graphemes.
 */
#include "Providers/AssistantFailure.h"

#include "Providers/AnthropicWorkspaceStore.h"

#include "Shell/ShellText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

namespace ovix {

namespace {

// A body above 64 KiB is not parsed at all, and providerMessage gives none for it.
constexpr qsizetype kLargestErrorBody = 65536;
// Counted in grapheme clusters, so an emoji or an accented letter counts as one.
constexpr qsizetype kLongestProviderMessage = 300;
// A secret shorter than this is left unmasked, so a short or empty entry cannot rewrite ordinary
// words of the message.
constexpr qsizetype kShortestSecret = 8;

QString tooLargeText()
{
    return QStringLiteral("O envio excede o limite de tamanho do provedor. Reduza os anexos/contexto ou inicie uma "
                          "nova conversa. Seu rascunho foi preservado.");
}

QString providerSuffix(const std::optional<QString> &detail)
{
    return detail ? QStringLiteral(" Provedor: ") + *detail : QString();
}

QString httpText(const AssistantFailure::Http &failure)
{
    const QString status = QString::number(failure.status);
    // Checked before the status switch: a 400 whose detail names the workspace header, in any
    // letter case, gets the workspace hint instead of the generic text.
    if (failure.status == 400 && failure.detail
        && failure.detail->toLower().contains(QStringLiteral("anthropic-workspace-id")))
        return QStringLiteral("Esta chave vale para a organização inteira: informe o ID do workspace (")
            + AnthropicWorkspaceStore::kPrefix.toString()
            + QStringLiteral("...) em Ajustes > Assistente, ou crie uma chave com escopo de workspace.");
    switch (failure.status) {
    case 401:
    case 403:
        return QStringLiteral("Acesso recusado (HTTP ") + status
            + QStringLiteral("). Confira a credencial e o acesso ao modelo.") + providerSuffix(failure.detail);
    case 413:
        return tooLargeText() + providerSuffix(failure.detail);
    case 429:
        return QStringLiteral("Limite de uso atingido (HTTP 429). Confira sua conta e tente novamente.")
            + providerSuffix(failure.detail);
    // Any other status shows the provider's detail when there is one, else a retry hint.
    default:
        if (failure.detail)
            return QStringLiteral("O provedor devolveu HTTP ") + status + QStringLiteral(": ") + *failure.detail;
        return QStringLiteral("O provedor devolveu HTTP ") + status + QStringLiteral(". Tente novamente.");
    }
}

QString ovixAIText(int status)
{
    // The checks run in order, so 413 and 429 are handled before the >= 500 range. Example: 503
    // gives the unavailable text, 404 the refusal with its status.
    if (status == 401)
        return QStringLiteral("Entre na sua conta em Ajustes › Conta.");
    if (status == 413)
        return tooLargeText();
    if (status == 429)
        return QStringLiteral("Limite diário do OVIX AI atingido. Volta amanhã.");
    if (status >= 500)
        return QStringLiteral("O OVIX AI está indisponível agora. Tente de novo em instantes.");
    return QStringLiteral("O OVIX AI recusou o pedido (HTTP ") + QString::number(status) + QStringLiteral(").");
}

// The length of the first `count` grapheme clusters of `text`, in UTF-16
// units; the whole length when it has no more.
qsizetype graphemePrefixLength(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        // toNextBoundary returns -1 past the last boundary. Example: "ab" with count 3 meets
        // boundaries 1 and 2, then -1, so the whole length 2 comes back; count 0 returns 0.
        end = finder.toNextBoundary();
        if (end < 0)
            return text.size();
    }
    return end;
}

} // namespace

QString AssistantFailure::errorDescription() const
{
    struct Describe {
        QString operator()(const Message &f) const { return f.text; }
        QString operator()(const Setup &f) const { return f.text; }
        QString operator()(const Http &f) const { return httpText(f); }
        QString operator()(const OVIXAI &f) const { return ovixAIText(f.status); }
        QString operator()(const InvalidResponse &) const
        {
            return QStringLiteral("O provedor devolveu uma resposta inválida.");
        }
        QString operator()(const InterruptedStream &) const
        {
            return QStringLiteral("A conexão terminou antes da resposta completa. Tente novamente.");
        }
        QString operator()(const RequestTooLarge &) const { return tooLargeText(); }
    };
    // std::visit needs an overload for every payload alternative, so a new kind does not compile
    // until it gets a text here.
    return std::visit(Describe{}, m_payload);
}

std::optional<QString> AssistantFailure::providerMessage(const QByteArray &body, const QStringList &secrets)
{
    if (body.size() > kLargestErrorBody)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    const QJsonValue messageValue = error.toObject().value(QStringLiteral("message"));
    // Anything but an object error with a string message, such as a bare string error, gives none.
    if (!error.isObject() || !messageValue.isString())
        return std::nullopt;

    QString message = messageValue.toString();
    for (const QString &secret : secrets) {
        // Every occurrence of each long enough secret is replaced before the words are rejoined.
        if (shelltext::graphemeCount(secret) >= kShortestSecret)
            message.replace(secret, QStringLiteral("[chave]"));
    }
    QString joined;
    // The words are rejoined with one space between each. A message left with no words gives none
    // below.
    for (const QStringView word : shelltext::whitespaceWords(message)) {
        if (!joined.isEmpty())
            joined += u' ';
        joined += word;
    }
    if (joined.isEmpty())
        return std::nullopt;
    const qsizetype cut = graphemePrefixLength(joined, kLongestProviderMessage);
    // A message of 300 graphemes or fewer is returned whole; only a longer one is cut and gets an
    // ellipsis.
    if (cut == joined.size())
        return joined;
    return joined.first(cut) + QStringLiteral("…");
}

} // namespace ovix
