#pragma once

#include <QString>

#include <optional>

namespace ovix {

// One selectable model of a provider.
struct AIModel {
    QString id;   // the provider's model identifier
    QString name; // display name
    bool supportsImages = false;

    // Without a name the model shows its id; an empty name stays empty.
    AIModel(QString id, std::optional<QString> name, bool supportsImages);

    friend bool operator==(const AIModel &, const AIModel &) = default;
};

} // namespace ovix
