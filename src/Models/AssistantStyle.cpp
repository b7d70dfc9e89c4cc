/*
 * Gives each answer style three strings: the raw value the preferences store, the menu title, and
 * the instruction sentences sent to the model. Each is a plain switch over the enum with no shared
 * state. A value outside the three cases reaches Q_UNREACHABLE.
 */
#include "Models/AssistantStyle.h"

namespace ovix {

QString rawValue(AssistantStyle style)
{
    switch (style) {
    case AssistantStyle::concise: return QStringLiteral("concise");
    case AssistantStyle::standard: return QStringLiteral("standard");
    case AssistantStyle::detailed: return QStringLiteral("detailed");
    }
    Q_UNREACHABLE();
}

QString title(AssistantStyle style)
{
    switch (style) {
    case AssistantStyle::concise: return QStringLiteral("Conciso");
    case AssistantStyle::standard: return QStringLiteral("Padrão");
    case AssistantStyle::detailed: return QStringLiteral("Detalhado");
    }
    Q_UNREACHABLE();
}

// The instruction texts are written in Portuguese, like the titles. Editing one changes what the
// model is told on every later turn that uses that style.
QString instruction(AssistantStyle style)
{
    switch (style) {
    case AssistantStyle::concise:
        return QStringLiteral(
            "Estilo: conciso. Mantenha as respostas focadas, breves e concisas. Ressalvas e avisos são breves, com a "
            "maior parte da resposta na resposta principal; quando pedirem para explicar algo, dê um resumo de alto "
            "nível a menos que peçam aprofundamento. Pule contexto não essencial e mantenha exemplos mínimos.");
    case AssistantStyle::standard:
        // The default style asks for the result in the first sentence and for readable prose over
        // clipped brevity, and it asks for direct answers to simple questions without headings.
        return QStringLiteral(
            "Estilo: padrão. Comece pelo resultado: a primeira frase responde o que aconteceu ou o que foi "
            "encontrado; detalhes e raciocínio vêm depois. Ser legível importa mais que ser curto: mantenha a "
            "resposta curta escolhendo o que incluir (deixe de fora o que não muda o que a pessoa faria a seguir), "
            "não comprimindo em fragmentos, abreviações ou jargão. Responda pergunta simples com resposta direta em "
            "prosa, sem cabeçalhos e seções.");
    case AssistantStyle::detailed:
        return QStringLiteral(
            "Estilo: detalhado. Explique o raciocínio, as alternativas consideradas e os riscos antes dos comandos; "
            "use listas e tabelas quando o conteúdo tiver várias facetas; inclua exemplos.");
    }
    Q_UNREACHABLE();
}

} // namespace ovix
