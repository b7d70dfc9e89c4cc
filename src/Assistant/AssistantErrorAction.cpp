#include "Assistant/AssistantErrorAction.h"

#include "Providers/AssistantFailure.h"
#include "Providers/ProviderError.h"

namespace ovix {

namespace {

struct Remedy {
    AssistantErrorAction operator()(const AssistantFailure::Message &) const { return AssistantErrorAction::noAction; }
    AssistantErrorAction operator()(const AssistantFailure::Setup &setup) const
    {
        return setup.text == QStringLiteral("Entre na sua conta em Ajustes › Conta.") ? AssistantErrorAction::signIn
                                                                                      : AssistantErrorAction::openSettings;
    }
    AssistantErrorAction operator()(const AssistantFailure::Http &http) const
    {
        switch (http.status) {
        case 400:
            // Anthropic answers 400 when the workspace header names no workspace of the key.
            return http.detail && http.detail->toLower().contains(QStringLiteral("anthropic-workspace-id"))
                ? AssistantErrorAction::openSettings
                : AssistantErrorAction::retry;
        case 401:
        case 403: return AssistantErrorAction::openSettings;
        case 413: return AssistantErrorAction::removeContext;
        default: return AssistantErrorAction::retry;
        }
    }
    AssistantErrorAction operator()(const AssistantFailure::OVIXAI &ovix) const
    {
        switch (ovix.status) {
        case 401: return AssistantErrorAction::signIn;
        case 413: return AssistantErrorAction::removeContext;
        case 429: return AssistantErrorAction::noAction; // the daily limit: waiting is the only remedy
        default: return AssistantErrorAction::retry;
        }
    }
    AssistantErrorAction operator()(const AssistantFailure::InvalidResponse &) const { return AssistantErrorAction::retry; }
    AssistantErrorAction operator()(const AssistantFailure::InterruptedStream &) const
    {
        return AssistantErrorAction::retry;
    }
    AssistantErrorAction operator()(const AssistantFailure::RequestTooLarge &) const
    {
        return AssistantErrorAction::removeContext;
    }
};

} // namespace

AssistantErrorAction errorAction(const AssistantFailure *failure)
{
    if (!failure)
        return AssistantErrorAction::retry;
    return std::visit(Remedy{}, failure->payload());
}

AssistantErrorAction errorAction(const ProviderError &error)
{
    return errorAction(error.failure());
}

} // namespace ovix
