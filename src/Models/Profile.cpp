/*
 * Decides whether a profile is remote, words the message for an invalid SSH target, and writes and
 * reads the profile's JSON form. sshTargetError asks isRemote first, so a blank target never
 * reaches SSHTarget::normalized and never gets a message. fromJson decodes the eight fields in a
 * fixed order and returns the first failure it meets, including one from the nested assistant
 * configuration, without looking at the remaining fields.
 */
#include "Models/Profile.h"

#include "Models/SSHTarget.h"
#include "Support/Json.h"
#include "Support/Uuid.h"

#include <cmath>

namespace ovix {

bool Profile::isRemote() const
{
    return !sshTarget.trimmed().isEmpty();
}

std::optional<QString> Profile::sshTargetError() const
{
    // For example, "user@" is remote because it is not blank, but its host is empty, so normalized
    // gives none and the message is returned.
    if (!isRemote() || SSHTarget::normalized(sshTarget))
        return std::nullopt;
    return QStringLiteral("Destino SSH inválido. ")
        + QStringLiteral("Informe um alias SSH ou usuário@host, sem opções ou espaços.");
}

QJsonObject Profile::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("directory"), directory},
        {QStringLiteral("sshTarget"), sshTarget},
        {QStringLiteral("shell"), shell},
        {QStringLiteral("assistant"), assistant.toJson()},
        {QStringLiteral("saveHistory"), saveHistory},
        // NaN or an infinity would become null and fail the whole file on
        // its next reading.
        {QStringLiteral("fontSize"), std::isfinite(fontSize) ? fontSize : kDefaultFontSize},
    };
}

Expected<Profile, DecodeError> Profile::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    // Each field is required; a missing or mistyped one stops decoding here with that field's
    // error.
    auto id = requireUuid(*object, u"id");
    if (!id)
        return Unexpected(std::move(id).error());
    auto name = requireString(*object, u"name");
    if (!name)
        return Unexpected(std::move(name).error());
    auto directory = requireString(*object, u"directory");
    if (!directory)
        return Unexpected(std::move(directory).error());
    auto sshTarget = requireString(*object, u"sshTarget");
    if (!sshTarget)
        return Unexpected(std::move(sshTarget).error());
    auto shell = requireString(*object, u"shell");
    if (!shell)
        return Unexpected(std::move(shell).error());
    auto assistant = decodeField(*object, u"assistant", AssistantConfiguration::fromJson);
    if (!assistant)
        return Unexpected(std::move(assistant).error());
    auto saveHistory = requireBool(*object, u"saveHistory");
    if (!saveHistory)
        return Unexpected(std::move(saveHistory).error());
    auto fontSize = requireDouble(*object, u"fontSize");
    if (!fontSize)
        return Unexpected(std::move(fontSize).error());
    // The construction is positional and follows Profile's field order, so a new field must go
    // into this list at the same position.
    return Profile{*id, *name, *directory, *sshTarget, *shell, *assistant, *saveHistory, *fontSize};
}

} // namespace ovix
