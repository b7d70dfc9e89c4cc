#pragma once

#include "Support/ChainedError.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <variant>

namespace ovix {

// One item of a local folder listing.
struct ExplorerEntry {
    QUrl url;                      // the item's file URL
    bool isDirectory = false;      // a real folder, never a link
    bool isSymbolicLink = false;   // the item itself is a link
    bool linksToDirectory = false; // a link whose target exists and is a folder
    // The name's bytes are not UTF-8: `url` keeps them as rawtext does (shown
    // escaped), but the desktop's file handling would not reach the item, so
    // the panel offers nothing on it.
    bool hasLossyName = false;
    // The item's path, or for a lossy name the path + U+0000 + the name's
    // bytes in lower-case hex joined by ":", so names that repair alike stay
    // apart.
    QString id;

    QString path() const { return url.toLocalFile(); }
    QString name() const { return url.fileName(); }
    bool isFolderLike() const { return isDirectory || linksToDirectory; }

    friend bool operator==(const ExplorerEntry &, const ExplorerEntry &) = default;
};

// The preview's two refusals.
enum class ExplorerError : std::uint8_t { unsupported, tooLarge };

// Whether the view that shows a refusal has "Abrir no app padrão" beside it
// (only when something can open files): the text sends the user there only
// then.
enum class DefaultAppButton : std::uint8_t { shown, absent };

QString description(ExplorerError error, DefaultAppButton button);

// Why a preview gave no text: one of its refusals, or the system's failure
// to read the file.
struct PreviewFailure {
    std::variant<ExplorerError, ChainedError> reason;

    QString description(DefaultAppButton button) const;
    friend bool operator==(const PreviewFailure &, const PreviewFailure &) = default;
};

} // namespace ovix
