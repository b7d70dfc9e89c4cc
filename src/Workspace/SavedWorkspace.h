#pragma once

#include "Models/Profile.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"
#include "Workspace/SavedTab.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <optional>

namespace ovix {

// One window's state as "workspace.json" keeps it. A plain value, usable on
// any thread; WorkspacePersistence reads and writes the file.
struct SavedWorkspace {
    static constexpr int kCurrentVersion = 2;

    int version = kCurrentVersion; // the reader hands out 2 whatever it read
    QList<Profile> profiles;
    QList<SavedTab> tabs; // in strip order
    std::optional<QUuid> selectedTabID;
    bool showExplorer = false;
    std::optional<bool> prefersDarkAppearance; // the older appearance choice, carried along
    std::optional<bool> showAssistant;         // absent in files of version 1
    std::optional<double> assistantPanelWidth; // points
    // The window label in its own JSON form, as the label's coding writes and
    // reads it. Reading keeps whatever value the file holds (even one that is
    // not an object, which the label reads as the empty label); absent when
    // the key is missing or null. Leave it absent for an empty label.
    std::optional<QJsonValue> windowLabel;

    // Every key of the file; "version" is always kCurrentVersion and the
    // optional keys are written only when present.
    QJsonObject toJson() const;

    // Strict on the required keys ("version" as an integer, "profiles",
    // "tabs", "showExplorer"), tolerant of unknown keys. The version's value
    // is not judged here.
    static Expected<SavedWorkspace, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const SavedWorkspace &, const SavedWorkspace &) = default;
};

} // namespace ovix
