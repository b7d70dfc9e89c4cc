#pragma once

#include "Models/AssistantConfiguration.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovix {

// What a tab is started from. It has no defaults of its own: whoever makes
// one supplies all eight values, and nothing is validated on construction.
struct Profile {
    QUuid id;          // tabs, saved tabs and history rows refer to it
    QString name;      // display name
    QString directory; // start folder, an absolute local path
    QString sshTarget; // SSH alias or user@host; empty or blank for a local profile
    QString shell;     // absolute path of zsh or bash
    AssistantConfiguration assistant;
    bool saveHistory = false;
    double fontSize = 0; // logical pixels, stored as given (sessions clamp it)

    // The size of a new profile and of a reset, in logical pixels. It is also what
    // the JSON form holds for a size that is not a finite number, which JSON
    // cannot carry.
    static constexpr double kDefaultFontSize = 16;

    // True when the SSH target holds more than blanks and line breaks.
    bool isRemote() const;
    // The message the profile editor shows under the SSH field, or none when
    // the target is blank or valid. A profile with a message is not saved.
    std::optional<QString> sshTargetError() const;

    // The form inside "workspace.json": all eight keys, always written and
    // always required on reading; unknown keys are ignored. A font size that
    // is NaN or infinite is written as kDefaultFontSize.
    QJsonObject toJson() const;
    static Expected<Profile, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const Profile &, const Profile &) = default;
};

} // namespace ovix
