/*
 * Keeps the run_command tool definition as one fixed compact text. It parses that text once, on
 * first use, into a JSON object that every later call returns. definitionText gives the exact
 * bytes and definition the parsed form.
 */
#include "Models/RunCommandTool.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ovix::RunCommandTool {

QByteArray definitionText()
{
    return QByteArrayLiteral(
        R"({"name":"run_command","description":"Roda um comando no shell da aba atual do OVIX, como se a pessoa )"
        R"(tivesse digitado, e devolve o código de saída e a saída.","input_schema":{"type":"object",)"
        R"("properties":{"command":{"type":"string","description":"O comando exatamente como deve ser digitado )"
        R"(no shell."}},"required":["command"],"additionalProperties":false}})");
}

QJsonObject definition()
{
    static const QJsonObject kDefinition = [] {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(definitionText(), &error);
        return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
    }();
    return kDefinition;
}

} // namespace ovix::RunCommandTool
