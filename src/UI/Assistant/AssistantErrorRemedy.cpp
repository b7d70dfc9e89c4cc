/*
 * Picks the single remedy button shown under an assistant error and wires it. offer maps an error
 * action to a title, an enabled state and a call tag, and set stores that offer on the button. A
 * click runs whichever of the Actions callbacks the stored tag names.
 */
#include "UI/Assistant/AssistantErrorRemedy.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ovix {

std::optional<AssistantErrorRemedy::Offer> AssistantErrorRemedy::offer(std::optional<AssistantErrorAction> action,
                                                                       bool canRetry)
{
    const Offer settings{QStringLiteral("Abrir Ajustes do Assistente"), true, Call::openSettings};
    // With no action known, the settings offer stands in.
    if (!action)
        return settings;
    switch (*action) {
    case AssistantErrorAction::signIn: return Offer{QStringLiteral("Entrar…"), true, Call::signIn};
    // Retry stays visible but disabled when the caller says it cannot retry.
    case AssistantErrorAction::retry: return Offer{QStringLiteral("Tentar de novo"), canRetry, Call::retry};
    case AssistantErrorAction::removeContext:
        return Offer{QStringLiteral("Remover contexto"), true, Call::removeContext};
    case AssistantErrorAction::openSettings: return settings;
    case AssistantErrorAction::noAction: return std::nullopt;
    }
    // Reached only for a value outside the listed enumerators.
    return settings;
}

AssistantErrorRemedy::AssistantErrorRemedy(QWidget *parent) : QWidget(parent), m_button(new QPushButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_offer)
            return;
        const std::function<void()> *call = nullptr;
        switch (m_offer->call) {
        case Call::retry: call = &actions.retry; break;
        case Call::removeContext: call = &actions.removeContext; break;
        case Call::openSettings: call = &actions.openSettings; break;
        case Call::signIn: call = &actions.signIn; break;
        }
        // A call whose callback was never set does nothing.
        if (call && *call)
            (*call)();
    });
    set(std::nullopt, false);
}

void AssistantErrorRemedy::set(std::optional<AssistantErrorAction> action, bool canRetry)
{
    m_offer = offer(action, canRetry);
    // Hidden only for noAction; otherwise the title and enabled state are refreshed from the new
    // offer.
    m_button->setVisible(m_offer.has_value());
    if (m_offer) {
        m_button->setText(m_offer->title);
        m_button->setEnabled(m_offer->enabled);
    }
}

QPushButton *AssistantErrorRemedy::button() const
{
    return m_offer ? m_button : nullptr;
}

} // namespace ovix
