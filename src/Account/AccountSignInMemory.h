#pragma once

#include <QString>

#include <optional>

namespace ovix {

class UserDefaults;

// What the sign-in form remembers between runs: whether the session is kept
// ("ovix.account.remember") and the last e-mail that signed in with it kept
// ("ovix.account.lastEmail"). Main thread only, like the preferences.
class AccountSignInMemory
{
public:
    static constexpr const char *kRememberKey = "ovix.account.remember";
    static constexpr const char *kLastEmailKey = "ovix.account.lastEmail";

    explicit AccountSignInMemory(UserDefaults &defaults) : m_defaults(&defaults) {}

    // The stored Bool; an absent key or a value of another type reads as on.
    bool remember() const;
    // The stored e-mail while `remember()` reads on and a text is stored.
    std::optional<QString> lastEmail() const;
    // After a successful sign-in: keeps the choice, and the e-mail trimmed
    // when it is on; removes the e-mail when it is off.
    void signedIn(const QString &email, bool remember);

private:
    UserDefaults *m_defaults;
};

} // namespace ovix
