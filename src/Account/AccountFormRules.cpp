/*
 * Decides whether the sign-in form may be sent, from the e-mail's shape and a non-empty password.
 */
#include "Account/AccountFormRules.h"

namespace ovix::AccountFormRules {

bool canSubmit(const QString &email, const QString &password)
{
    const QString trimmed = email.trimmed();
    return trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.')) && !password.isEmpty();
}

} // namespace ovix::AccountFormRules
