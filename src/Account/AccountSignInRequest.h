#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>

namespace ovix {

// Why the sign-in sheet is shown: the reason stands under its title. The
// three shared requests are made once per process, so a request raised
// again carries the same id. Main thread only.
struct AccountSignInRequest {
    enum class Purpose : std::uint8_t {
        ovixAISetting, // asked from the setting of the own AI service
        agent,         // asked to run agent mode
        error,         // asked after an assistant error
    };

    QUuid id;
    Purpose purpose = Purpose::error;
    QString reason;

    static const AccountSignInRequest &ovixAI();
    static const AccountSignInRequest &agent();
    static const AccountSignInRequest &expired();

    friend bool operator==(const AccountSignInRequest &, const AccountSignInRequest &) = default;
};

} // namespace ovix
