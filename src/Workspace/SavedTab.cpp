/*
 * Converts a tab's saved state to and from its JSON object and turns a saved tab into the profile
 * it restarts with. Reading stops at the first failing field and returns that field's decode
 * error, while title and colour are read leniently by the two helpers here. Drafts from the older
 * single-draft form are migrated during reading, and toJson never writes "draft" again.
 */
#include "Workspace/SavedTab.h"

#include "Support/Json.h"
#include "Support/RawText.h"
#include "Support/RawValue.h"
#include "Support/Uuid.h"
#include "Workspace/LabelColor.h"
#include "Workspace/LabelName.h"

#include <QFileInfo>

namespace ovix {

namespace {

// Never fails: anything but a string, or a blank string, is no title.
std::optional<QString> savedTitle(const QJsonObject &object)
{
    const QJsonValue value = object.value(u"customTitle");
    if (!value.isString())
        return std::nullopt;
    // A string goes through LabelName::normalized, so the title that is kept is the normalised
    // one.
    return LabelName::normalized(value.toString());
}

// Never fails: anything but one of the colour names is no colour.
std::optional<QString> savedColor(const QJsonObject &object)
{
    const QJsonValue value = object.value(u"color");
    if (!value.isString())
        return std::nullopt;
    const QString name = value.toString();
    // The stored name must equal one of the LabelColor raw values exactly; it is returned as the
    // stored text, not as a LabelColor.
    for (const LabelColor known : allCases<LabelColor>()) {
        if (name == rawValue(known))
            return name;
    }
    return std::nullopt;
}

} // namespace

QJsonObject SavedTab::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("profileID"), uuidText(profileID)},
        {QStringLiteral("terminalDraft"), terminalDraft},
        {QStringLiteral("assistantDraft"), assistantDraft},
        {QStringLiteral("mode"), rawValueJson(mode)},
        {QStringLiteral("directory"), directory},
    };
    // Unset optionals leave their keys out entirely rather than writing null.
    if (customTitle)
        object.insert(QStringLiteral("customTitle"), *customTitle);
    if (color)
        object.insert(QStringLiteral("color"), *color);
    return object;
}

Expected<SavedTab, DecodeError> SavedTab::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    auto id = requireUuid(*object, u"id");
    if (!id)
        return Unexpected(std::move(id).error());
    auto profileID = requireUuid(*object, u"profileID");
    if (!profileID)
        return Unexpected(std::move(profileID).error());
    // mode must be a known ComposerMode raw value. It is decoded before the drafts because
    // draftFor below compares against it.
    auto mode = decodeField(*object, u"mode", decodeRawValue<ComposerMode>);
    if (!mode)
        return Unexpected(std::move(mode).error());
    auto directory = requireString(*object, u"directory");
    if (!directory)
        return Unexpected(std::move(directory).error());
    // "draft" is read only for migration. A failure of this or the two following reads fails the
    // whole tab, just like a required field.
    auto draft = optionalString(*object, u"draft");
    if (!draft)
        return Unexpected(std::move(draft).error());
    auto terminalDraft = optionalString(*object, u"terminalDraft");
    if (!terminalDraft)
        return Unexpected(std::move(terminalDraft).error());
    auto assistantDraft = optionalString(*object, u"assistantDraft");
    if (!assistantDraft)
        return Unexpected(std::move(assistantDraft).error());

    // Older files kept one draft, the one of the tab's mode.
    const auto draftFor = [&](const std::optional<QString> &own, ComposerMode owner) {
        if (own)
            return *own;
        // Example: a tab saved in assistant mode with only "draft": "ls" gets assistantDraft "ls"
        // and an empty terminalDraft. A present new-style draft always wins over the old key.
        return *mode == owner ? draft->value_or(QString()) : QString();
    };
    return SavedTab{*id,
                    *profileID,
                    draftFor(*terminalDraft, ComposerMode::terminal),
                    draftFor(*assistantDraft, ComposerMode::assistant),
                    *mode,
                    *directory,
                    savedTitle(*object),
                    savedColor(*object)};
}

Profile SavedTab::startProfile(const Profile &profile) const
{
    Profile copy = profile;
    // isDir follows symbolic links and is false for a file or a missing path.
    if (!copy.isRemote() && rawtext::isFolder(directory))
        copy.directory = directory;
    return copy;
}

} // namespace ovix
