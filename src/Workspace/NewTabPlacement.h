#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

class UserDefaults;

// Where the New tab command opens its tab; chosen in the General settings,
// in this order.
enum class NewTabPlacement : std::uint8_t {
    profileFolder,       // the selected tab's profile, in the profile's start folder
    sameFolder,          // in the selected tab's folder
    sameFolderAndServer, // as Duplicate tab, at the end and without the colour
};

inline constexpr const char *kNewTabPlacementKey = "newTabPlacement";
inline constexpr NewTabPlacement kDefaultNewTabPlacement = NewTabPlacement::profileFolder;

// The key bindings the explanations name until the shortcut table hands in
// its own display texts.
inline constexpr const char *kNewTabKeysText = "Ctrl+Shift+T";
inline constexpr const char *kDuplicateTabKeysText = "Ctrl+Shift+D";

QString rawValue(NewTabPlacement placement);
inline QString id(NewTabPlacement placement) { return rawValue(placement); }
QString title(NewTabPlacement placement);
// The note under the picker; `newTabKeys` and `duplicateTabKeys` are the
// display texts of the two commands' bindings.
QString explanation(NewTabPlacement placement, const QString &newTabKeys = QString::fromLatin1(kNewTabKeysText),
                    const QString &duplicateTabKeys = QString::fromLatin1(kDuplicateTabKeysText));

// The stored choice, read afresh at every use: the default when absent or
// unknown (an unknown value is left in place).
NewTabPlacement currentNewTabPlacement(const UserDefaults &defaults);

template <>
inline std::span<const NewTabPlacement> allCases<NewTabPlacement>()
{
    static constexpr std::array kAll{NewTabPlacement::profileFolder, NewTabPlacement::sameFolder,
                                     NewTabPlacement::sameFolderAndServer};
    return kAll;
}

inline size_t qHash(NewTabPlacement placement, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(placement), seed);
}

} // namespace ovix
