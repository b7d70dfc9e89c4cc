/*
 * Tests the user-facing text of AssistantFailure for each factory and HTTP status, its equality,
 * ProviderError's description, and providerMessage. providerMessage pulls error.message out of a
 * response body, masks secrets, collapses whitespace and shortens long text. The tests are tables
 * of inputs checked against exact strings.
 */
#include "Providers/AssistantFailure.h"
#include "Providers/ProviderError.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QString>

using namespace ovix;

namespace {

// The same text is shared by requestTooLarge, ovixAI(413) and http(413).
const QString kTooLarge = QStringLiteral("O envio excede o limite de tamanho do provedor. Reduza os anexos/contexto "
                                         "ou inicie uma nova conversa. Seu rascunho foi preservado.");

// The expected strings show the mapping. For ovixAI, 401, 413, 429 and every 5xx tested get fixed
// texts, while 400 and 499 name the code. For http, a 400 whose message mentions the workspace
// header in any letter case gets the workspace hint. 401, 403, 413 and 429 add "Provedor: " and
// the message, and other codes use "HTTP n: message", or a retry text when there is no message.
TEST(AssistantFailure, DescribesEveryCase)
{
    const QString workspace = QStringLiteral(
        "Esta chave vale para a organização inteira: informe o ID do workspace (wrkspc_...) em Ajustes > "
        "Assistente, ou crie uma chave com escopo de workspace.");
    struct Case {
        AssistantFailure failure;
        QString text;
    };
    const Case cases[] = {
        {AssistantFailure::message("Envie até 10 imagens por mensagem."), "Envie até 10 imagens por mensagem."},
        {AssistantFailure::setup("Escolha um modelo."), "Escolha um modelo."},
        {AssistantFailure::invalidResponse(), "O provedor devolveu uma resposta inválida."},
        {AssistantFailure::interruptedStream(), "A conexão terminou antes da resposta completa. Tente novamente."},
        {AssistantFailure::requestTooLarge(), kTooLarge},
        {AssistantFailure::ovixAI(401), "Entre na sua conta em Ajustes › Conta."},
        {AssistantFailure::ovixAI(413), kTooLarge},
        {AssistantFailure::ovixAI(429), "Limite diário do OVIX AI atingido. Volta amanhã."},
        {AssistantFailure::ovixAI(500), "O OVIX AI está indisponível agora. Tente de novo em instantes."},
        {AssistantFailure::ovixAI(503), "O OVIX AI está indisponível agora. Tente de novo em instantes."},
        {AssistantFailure::ovixAI(499), "O OVIX AI recusou o pedido (HTTP 499)."},
        {AssistantFailure::ovixAI(400), "O OVIX AI recusou o pedido (HTTP 400)."},
        {AssistantFailure::http(400, "header anthropic-workspace-id is required"), workspace},
        {AssistantFailure::http(400, "Missing ANTHROPIC-WORKSPACE-ID"), workspace},
        {AssistantFailure::http(400, "bad request"), "O provedor devolveu HTTP 400: bad request"},
        {AssistantFailure::http(400), "O provedor devolveu HTTP 400. Tente novamente."},
        {AssistantFailure::http(401, "invalid x-api-key"),
         "Acesso recusado (HTTP 401). Confira a credencial e o acesso ao modelo. Provedor: invalid x-api-key"},
        {AssistantFailure::http(401), "Acesso recusado (HTTP 401). Confira a credencial e o acesso ao modelo."},
        {AssistantFailure::http(403, "no"),
         "Acesso recusado (HTTP 403). Confira a credencial e o acesso ao modelo. Provedor: no"},
        {AssistantFailure::http(403), "Acesso recusado (HTTP 403). Confira a credencial e o acesso ao modelo."},
        {AssistantFailure::http(413, "too big"), kTooLarge + " Provedor: too big"},
        {AssistantFailure::http(413), kTooLarge},
        {AssistantFailure::http(429, "slow down"),
         "Limite de uso atingido (HTTP 429). Confira sua conta e tente novamente. Provedor: slow down"},
        {AssistantFailure::http(429), "Limite de uso atingido (HTTP 429). Confira sua conta e tente novamente."},
        {AssistantFailure::http(500, "overloaded"), "O provedor devolveu HTTP 500: overloaded"},
        {AssistantFailure::http(500), "O provedor devolveu HTTP 500. Tente novamente."},
        // The workspace hint belongs to 400 alone.
        {AssistantFailure::http(404, "anthropic-workspace-id"), "O provedor devolveu HTTP 404: anthropic-workspace-id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.failure.errorDescription(), c.text);
    }
}

// Equality covers both the factory case and the payload: the same code with and without a message
// differs, as do two cases with identical text.
TEST(AssistantFailure, ComparesCaseAndPayload)
{
    EXPECT_EQ(AssistantFailure::http(401, "a"), AssistantFailure::http(401, "a"));
    EXPECT_NE(AssistantFailure::http(401, "a"), AssistantFailure::http(401));
    EXPECT_NE(AssistantFailure::http(401), AssistantFailure::ovixAI(401));
    EXPECT_NE(AssistantFailure::message("x"), AssistantFailure::setup("x"));
}

// The JSON reader's detail ("posição 3") does not appear in the description; only the kind of
// failure does.
TEST(ProviderError, DescribesTheFailureOrTheUnreadableJson)
{
    EXPECT_EQ(ProviderError(AssistantFailure::invalidResponse()).description(),
              "O provedor devolveu uma resposta inválida.");
    EXPECT_EQ(ProviderError(JsonReadFailure{"posição 3"}).description(),
              "O provedor devolveu dados que não são JSON válido.");
}

// message is inserted unescaped into the JSON, so escapes written in it, such as \n, are decoded
// by the JSON reader.
QByteArray errorBody(const QString &message)
{
    return QByteArrayLiteral(R"({"type":"error","error":{"type":"x","message":")") + message.toUtf8()
        + QByteArrayLiteral("\"}}");
}

TEST(AssistantFailure, CleansTheProviderMessage)
{
    const QString a300 = QString(300, u'a');
    // This gives 300 grapheme clusters but 301 code points, which tests that the 300 limit counts
    // clusters.
    const QString e300 = QString(299, u'a') + QStringLiteral("e\u0301"); // the last character is two code points
    // Exactly 65,536 bytes is still read; one more is not.
    const QByteArray padded = [] {
        QByteArray body = errorBody(QStringLiteral("grande"));
        body.insert(1, QByteArray(65536 - body.size(), ' '));
        return body;
    }();
    struct Case {
        const char *name;
        QByteArray body;
        QStringList secrets;
        std::optional<QString> message;
    };
    // Each secret of eight or more characters is masked at every occurrence, while a
    // seven-character one is left as is. Whitespace runs become single spaces and the ends are
    // trimmed. More than 300 clusters are cut to 300 plus an ellipsis. A body that is oversized,
    // not JSON, not an object, or without a text message, or whose message is blank, gives none.
    const Case cases[] = {
        {"plain", errorBody("Invalid model"), {}, "Invalid model"},
        {"8-character secret", errorBody("key 12345678 refused"), {"12345678"}, "key [chave] refused"},
        {"7-character secret", errorBody("key 1234567 refused"), {"1234567"}, "key 1234567 refused"},
        {"every occurrence, every secret", errorBody("sk-abcdefgh and sk-abcdefgh, tok-12345678"),
         {"sk-abcdefgh", "tok-12345678"}, "[chave] and [chave], [chave]"},
        {"white space", errorBody(R"(  a\n\n b\t\tc  )"), {}, "a b c"},
        {"300 characters", errorBody(a300), {}, a300},
        {"301 characters", errorBody(a300 + "b"), {}, a300 + QStringLiteral("…")},
        {"300 clusters, 301 code points", errorBody(e300), {}, e300},
        {"cut keeps clusters whole", errorBody(e300 + "z"), {}, e300 + QStringLiteral("…")},
        {"65,536 bytes", padded, {}, "grande"},
        {"65,537 bytes", QByteArray(" ") + padded, {}, std::nullopt},
        {"blank message", errorBody(" \\n "), {}, std::nullopt},
        {"not JSON", "<html>502 Bad Gateway</html>", {}, std::nullopt},
        {"empty", "", {}, std::nullopt},
        {"no error object", R"({"message":"x"})", {}, std::nullopt},
        {"error not an object", R"({"error":"x"})", {}, std::nullopt},
        {"message not a text", R"({"error":{"message":5}})", {}, std::nullopt},
        {"array", R"([{"error":{"message":"x"}}])", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Secrets are passed separately from the body, and the expected text shows each one
        // replaced by "[chave]".
        EXPECT_EQ(AssistantFailure::providerMessage(c.body, c.secrets), c.message);
    }
}

} // namespace
