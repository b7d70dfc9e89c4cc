#pragma once

#include "Workspace/LabelColor.h"
#include "Workspace/TitleSize.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace ovix {

// A window's own label, kept in the saved window state. A plain value,
// usable from any thread.
struct WindowLabel {
    std::optional<QString> title; // already normalised (LabelName)
    std::optional<LabelColor> color;
    TitleSize size = kDefaultTitleSize;

    // No title and no colour; the size does not count.
    bool isEmpty() const { return !title && !color; }

    // "size" always; "title" and "color" only when present. The title is
    // written as it stands.
    QJsonObject toJson() const;
    // Never fails: a window's label is not worth losing its window state
    // over, so every unusable part falls back to its default and the title
    // is normalised.
    static WindowLabel fromJson(const QJsonValue &value);

    friend bool operator==(const WindowLabel &, const WindowLabel &) = default;
};

} // namespace ovix
