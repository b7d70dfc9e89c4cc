#pragma once

#include <QString>

#include <optional>

namespace ovix {

// The rules of tab and window titles. Lengths count characters as the user
// sees them (grapheme clusters), never bytes or UTF-16 units. Usable from
// any thread.
struct LabelName {
    static constexpr qsizetype kMaximumLength = 60;

    // The title to store: line breaks become spaces, blanks at both ends go,
    // and the text is cut to the limit. None for an absent or blank text, so
    // a stored title is never blank.
    static std::optional<QString> normalized(const std::optional<QString> &text);

    // The text cut to the limit and nothing else, for editors while the user
    // types.
    static QString limited(const QString &text);
};

} // namespace ovix
