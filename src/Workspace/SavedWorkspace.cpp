/*
 * Converts a window's whole saved state to and from the object in workspace.json, handing each
 * profile and tab to its own coding. Reading stops at the first failure, and a failure inside a
 * list is placed under the element's index through DecodeError::under. Optional keys are written
 * only when set, so an unset value leaves no key behind. The window label passes through as raw
 * JSON; its coding belongs to the label.
 */
#include "Workspace/SavedWorkspace.h"

#include "Support/Json.h"
#include "Support/Uuid.h"

#include <QJsonArray>

namespace ovix {

namespace {

// Each element decoded by `decode`; a failure names the element's index.
template <class T, class Decode>
Expected<QList<T>, DecodeError> decodeSavedList(const QJsonValue &value, Decode decode)
{
    auto array = decodeArray(value);
    if (!array)
        return Unexpected(std::move(array).error());
    QList<T> list;
    // A single bad element discards everything decoded so far.
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto element = decode(array->at(i));
        if (!element)
            return Unexpected(std::move(element).error().under(QString::number(i)));
        list.append(std::move(element).value());
    }
    return list;
}

Expected<QList<Profile>, DecodeError> decodeSavedProfiles(const QJsonValue &value)
{
    // Profile::fromJson and SavedTab::fromJson both have the Expected-returning shape that
    // decodeSavedList calls for each element.
    return decodeSavedList<Profile>(value, Profile::fromJson);
}

Expected<QList<SavedTab>, DecodeError> decodeSavedTabs(const QJsonValue &value)
{
    return decodeSavedList<SavedTab>(value, SavedTab::fromJson);
}

} // namespace

QJsonObject SavedWorkspace::toJson() const
{
    QJsonArray profileArray;
    for (const Profile &profile : profiles)
        profileArray.append(profile.toJson());
    QJsonArray tabArray;
    for (const SavedTab &tab : tabs)
        tabArray.append(tab.toJson());

    QJsonObject object{
        {QStringLiteral("version"), kCurrentVersion},
        {QStringLiteral("profiles"), profileArray},
        {QStringLiteral("tabs"), tabArray},
        {QStringLiteral("showExplorer"), showExplorer},
    };
    if (selectedTabID)
        object.insert(QStringLiteral("selectedTabID"), uuidText(*selectedTabID));
    // These optionals are inserted only when set, so an unset value leaves the key out rather than
    // writing false or null.
    if (prefersDarkAppearance)
        object.insert(QStringLiteral("prefersDarkAppearance"), *prefersDarkAppearance);
    if (showAssistant)
        object.insert(QStringLiteral("showAssistant"), *showAssistant);
    if (assistantPanelWidth)
        object.insert(QStringLiteral("assistantPanelWidth"), *assistantPanelWidth);
    if (windowLabel)
        object.insert(QStringLiteral("windowLabel"), *windowLabel);
    return object;
}

Expected<SavedWorkspace, DecodeError> SavedWorkspace::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    // requireInt<int> fails on a missing or non-integer version, but an integer of any value
    // passes.
    auto version = requireInt<int>(*object, u"version");
    if (!version)
        return Unexpected(std::move(version).error());
    auto profiles = decodeField(*object, u"profiles", decodeSavedProfiles);
    if (!profiles)
        return Unexpected(std::move(profiles).error());
    auto tabs = decodeField(*object, u"tabs", decodeSavedTabs);
    if (!tabs)
        return Unexpected(std::move(tabs).error());
    // A failure here ends the whole read, just as a failure of a required key does.
    auto selectedTabID = decodeOptionalField(*object, u"selectedTabID", decodeUuid);
    if (!selectedTabID)
        return Unexpected(std::move(selectedTabID).error());
    auto showExplorer = requireBool(*object, u"showExplorer");
    if (!showExplorer)
        return Unexpected(std::move(showExplorer).error());
    auto prefersDark = optionalBool(*object, u"prefersDarkAppearance");
    if (!prefersDark)
        return Unexpected(std::move(prefersDark).error());
    auto showAssistant = optionalBool(*object, u"showAssistant");
    if (!showAssistant)
        return Unexpected(std::move(showAssistant).error());
    // The width is decoded as a double, and no range is checked here.
    auto panelWidth = decodeOptionalField(*object, u"assistantPanelWidth", decodeDouble);
    if (!panelWidth)
        return Unexpected(std::move(panelWidth).error());

    std::optional<QJsonValue> windowLabel;
    // A missing key (undefined) and null both leave the label absent. Any other JSON value, object
    // or not, is kept as read.
    if (const QJsonValue label = object->value(u"windowLabel"); !label.isUndefined() && !label.isNull())
        windowLabel = label;

    // Fields are assigned only after every read has succeeded, so a partly decoded workspace is
    // never returned.
    SavedWorkspace saved;
    saved.version = *version;
    saved.profiles = std::move(profiles).value();
    saved.tabs = std::move(tabs).value();
    saved.selectedTabID = *selectedTabID;
    saved.showExplorer = *showExplorer;
    saved.prefersDarkAppearance = *prefersDark;
    saved.showAssistant = *showAssistant;
    saved.assistantPanelWidth = *panelWidth;
    saved.windowLabel = std::move(windowLabel);
    return saved;
}

} // namespace ovix
