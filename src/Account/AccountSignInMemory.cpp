/*
 * Keeps the sign-in form's remembered choice and last e-mail in the user defaults. `lastEmail`
 * depends on `remember()`. `signedIn` rewrites both keys together and syncs, so the next run reads
 * them.
 */
#include "Account/AccountSignInMemory.h"

#include "Platform/UserDefaults.h"

namespace ovix {

bool AccountSignInMemory::remember() const
{
    const QVariant stored = m_defaults->value(QString::fromLatin1(kRememberKey));
    // An absent key gives an invalid QVariant, whose type is not Bool, so a fresh profile reads as
    // on.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

std::optional<QString> AccountSignInMemory::lastEmail() const
{
    if (!remember())
        return std::nullopt;
    return m_defaults->string(QString::fromLatin1(kLastEmailKey));
}

void AccountSignInMemory::signedIn(const QString &email, bool remember)
{
    m_defaults->setValue(QString::fromLatin1(kRememberKey), remember);
    if (remember)
        m_defaults->setValue(QString::fromLatin1(kLastEmailKey), email.trimmed());
    else
        m_defaults->remove(QString::fromLatin1(kLastEmailKey));
    // Syncing at once writes the choice out before the process can end.
    m_defaults->sync();
}

} // namespace ovix
