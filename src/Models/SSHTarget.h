#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace ovix {

// The SSH destination of a profile, checked before it ever reaches `ssh`.
struct SSHTarget {
    SSHTarget() = delete;

    // The target trimmed of blanks and line breaks at both ends, or none
    // when it is empty, would be read as an option (leading "-"), holds a
    // blank, line break, control or format character, or has an empty user
    // or host around its last "@". It gives no reason; the profile editor
    // words the message itself.
    static std::optional<QString> normalized(QStringView raw);
};

} // namespace ovix
