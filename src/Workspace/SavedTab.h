#pragma once

#include "Models/ComposerMode.h"
#include "Models/Profile.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovix {

// One tab as "workspace.json" keeps it. A plain value, usable on any thread.
struct SavedTab {
    QUuid id;
    QUuid profileID;
    QString terminalDraft;  // unsent text of the terminal input bar
    QString assistantDraft; // unsent text of the assistant input bar
    ComposerMode mode = ComposerMode::terminal;
    QString directory; // the last local working folder
    // Already normalised: one line, trimmed, at most 60 characters, never empty.
    std::optional<QString> customTitle;
    // A label colour's name ("red", "orange", ..., "gray").
    std::optional<QString> color;

    // Writes both drafts always, "customTitle" and "color" only when present,
    // and never the older single "draft".
    QJsonObject toJson() const;

    // "id", "profileID", "mode" and "directory" are required. A draft that
    // is absent falls back on the older "draft" key of the tab's own mode.
    // "customTitle" and "color" never fail the read: a value of another type,
    // a blank title or an unknown colour reads as absent.
    static Expected<SavedTab, DecodeError> fromJson(const QJsonValue &value);

    // The profile to start this tab with: a copy of `profile` whose start
    // folder becomes the saved folder when the profile is local and that
    // folder still is a folder. A path that now names a file is ignored.
    Profile startProfile(const Profile &profile) const;

    friend bool operator==(const SavedTab &, const SavedTab &) = default;
};

} // namespace ovix
