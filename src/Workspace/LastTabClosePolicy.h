#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

class UserDefaults;

// What closing a window's last tab does; chosen in the General settings, in
// this order.
enum class LastTabClosePolicy : std::uint8_t {
    closeWindow, // the window closes; the application keeps running without windows
    newTab,      // a new tab with the same profile opens in the same window
};

// Not the type's name: the key the settings have always used.
inline constexpr const char *kLastTabClosePolicyKey = "lastTabCloseBehavior";
inline constexpr LastTabClosePolicy kDefaultLastTabClosePolicy = LastTabClosePolicy::closeWindow;

QString rawValue(LastTabClosePolicy policy);
inline QString id(LastTabClosePolicy policy) { return rawValue(policy); }
QString title(LastTabClosePolicy policy);
// The note under the picker.
QString explanation(LastTabClosePolicy policy);

// The stored choice, read afresh at every use: the default when absent or
// unknown (an unknown value is left in place).
LastTabClosePolicy currentLastTabClosePolicy(const UserDefaults &defaults);

template <>
inline std::span<const LastTabClosePolicy> allCases<LastTabClosePolicy>()
{
    static constexpr std::array kAll{LastTabClosePolicy::closeWindow, LastTabClosePolicy::newTab};
    return kAll;
}

inline size_t qHash(LastTabClosePolicy policy, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(policy), seed);
}

} // namespace ovix
