#pragma once

#include "Assistant/AssistantErrorAction.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QPushButton;

namespace ovix {

// The one button offered under an assistant error, chosen by its remedy.
// Main thread.
class AssistantErrorRemedy final : public QWidget
{
    Q_OBJECT

public:
    enum class Call : std::uint8_t { retry, removeContext, openSettings, signIn };
    struct Offer {
        QString title;
        bool enabled = true;
        Call call = Call::openSettings;
        friend bool operator==(const Offer &, const Offer &) = default;
    };
    // None for `noAction`; no action at all offers the settings.
    static std::optional<Offer> offer(std::optional<AssistantErrorAction> action, bool canRetry);

    struct Actions {
        std::function<void()> retry;
        std::function<void()> removeContext;
        std::function<void()> openSettings;
        std::function<void()> signIn;
    };

    explicit AssistantErrorRemedy(QWidget *parent = nullptr);

    void set(std::optional<AssistantErrorAction> action, bool canRetry);
    Actions actions;

    // Null while nothing is offered.
    QPushButton *button() const;
    const std::optional<Offer> &shownOffer() const { return m_offer; }

private:
    QPushButton *m_button;
    std::optional<Offer> m_offer;
};

} // namespace ovix
