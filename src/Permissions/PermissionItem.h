#pragma once

#include "Support/RawValue.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

// The three small values every permission view uses: which permission, what
// is known of it, and what its primary button does.
namespace ovix {

enum class PermissionItem : std::uint8_t {
    fullDiskAccess, // OVIX can read the user's personal folders
    localNetwork,   // OVIX reaches the local network
};

QString rawValue(PermissionItem item);
inline QString id(PermissionItem item) { return rawValue(item); }
QString title(PermissionItem item);
QString reason(PermissionItem item);
// A name of the shared symbol set.
QString symbolName(PermissionItem item);

template <>
inline std::span<const PermissionItem> allCases<PermissionItem>()
{
    static constexpr std::array kAll{PermissionItem::fullDiskAccess, PermissionItem::localNetwork};
    return kAll;
}

// The raw values are what the preferences store.
enum class PermissionStatus : std::uint8_t {
    granted,
    denied,
    unknown, // never asked, or the probe could not decide
    // Asked, and no answer could be had: the question found no way out (no
    // route, no network) or nothing decided in time. Local network only.
    unverified,
};

QString rawValue(PermissionStatus status);
// An undetermined status reads differently per permission.
QString label(PermissionStatus status, PermissionItem item);
// The badge's symbol.
QString symbolName(PermissionStatus status);

template <>
inline std::span<const PermissionStatus> allCases<PermissionStatus>()
{
    static constexpr std::array kAll{PermissionStatus::granted, PermissionStatus::denied, PermissionStatus::unknown,
                                     PermissionStatus::unverified};
    return kAll;
}

enum class PermissionAction : std::uint8_t {
    openSystemSettings,
    requestLocalNetwork,
    continue_, // `continue` is taken by the language
};

template <>
inline std::span<const PermissionAction> allCases<PermissionAction>()
{
    static constexpr std::array kAll{PermissionAction::openSystemSettings, PermissionAction::requestLocalNetwork,
                                     PermissionAction::continue_};
    return kAll;
}

// The action of a permission's primary button.
PermissionAction primary(PermissionItem item, PermissionStatus status);
// The button's title. Opening the system's settings names a different place
// per item here: a folder in the file manager, or the network settings.
QString title(PermissionAction action, PermissionItem item);

} // namespace ovix
