/*
 * Maps each message role to its fixed string, with Q_UNREACHABLE for values outside the enum.
 */
#include "Models/ChatMessage.h"

namespace ovix {

QString rawValue(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::user:
        return QStringLiteral("user");
    case ChatMessage::Role::assistant:
        return QStringLiteral("assistant");
    }
    Q_UNREACHABLE();
}

} // namespace ovix
