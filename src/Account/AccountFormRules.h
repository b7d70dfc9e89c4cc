#pragma once

#include <QString>

// When the sign-in form may be sent. Pure text rules, any thread.
namespace ovix::AccountFormRules {

// True when the e-mail, trimmed of white space and line breaks, holds an "@"
// and a "." (anywhere, in any order) and the password, taken as typed, is
// not empty: a password of spaces counts.
bool canSubmit(const QString &email, const QString &password);

} // namespace ovix::AccountFormRules
