#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace ovix {

// The one text form of a UUID that we write: 36 characters, hyphenated,
// upper-case hexadecimal ("6F9619FF-8B86-D011-B42D-00C04FC964FF").
QString uuidText(const QUuid &uuid);

// Reads exactly the 36-character hyphenated form, hexadecimal digits in
// either case. Braces, surrounding blanks, missing hyphens and every other
// shape Qt would tolerate give none.
std::optional<QUuid> parseUuid(QStringView text);

} // namespace ovix
