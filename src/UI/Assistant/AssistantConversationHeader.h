#pragma once

#include "Account/AgentSwitchAvailability.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ThemedView.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace ovix {

class AssistantSymbolView;
class ElidedLabel;

// The agent switch: the terminal symbol on a rounded ground that shows
// only while the agent works. Its accessible value says whether it is on.
class AgentSwitchButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AgentSwitchButton(QWidget *parent = nullptr);

    void set(bool active, AgentSwitchAvailability availability, const QString &help, const QColor &symbol,
             const QColor &ground);
    bool isActive() const { return m_active; }
    QString accessibleValue() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
    AgentSwitchAvailability m_availability = AgentSwitchAvailability::available;
    QColor m_symbol;
    QColor m_ground;
};

// "Assistente" with the stars; its accessible value tells when the input
// bar writes here.
class AssistantTitle final : public QWidget
{
    Q_OBJECT

public:
    explicit AssistantTitle(QWidget *parent = nullptr);

    void set(bool isDestination, const QColor &color);
    bool isDestination() const { return m_destination; }
    QLabel *label() const { return m_label; }
    AssistantSymbolView *symbol() const { return m_symbol; }

private:
    AssistantSymbolView *m_symbol;
    QLabel *m_label;
    bool m_destination = false;
};

// The conversation's top row: title, provider in use, the agent switch and
// the panel's buttons. Shows what it is given and reports presses through
// its callbacks. Main thread.
class AssistantConversationHeader final : public ThemedView
{
    Q_OBJECT

public:
    struct State {
        QString providerLine;
        bool isDestination = false;
        bool agentActive = false;
        bool showsAgentSwitch = false;
        AgentSwitchAvailability availability = AgentSwitchAvailability::available;
        bool canClear = false;
        bool showsClose = false;

        friend bool operator==(const State &, const State &) = default;
    };

    explicit AssistantConversationHeader(const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    std::function<void()> agentPressed;
    std::function<void()> openSettings;
    std::function<void()> clear;
    std::function<void()> close;

    AssistantTitle *title() const { return m_title; }
    ElidedLabel *providerLabel() const { return m_provider; }
    AgentSwitchButton *agentSwitch() const { return m_agent; }
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void restyle() override;

private:
    QToolButton *button(const QString &name, const QString &label);

    ComposerKeyLabels m_keys;
    State m_state;
    AssistantTitle *m_title;
    ElidedLabel *m_provider;
    AgentSwitchButton *m_agent;
    QToolButton *m_settings;
    QToolButton *m_clear;
    QToolButton *m_close;
};

// The 1-pixel line under the header: the accent while the agent works, the
// separator otherwise, the change eased (shorter under reduced motion).
class AssistantAccentLine final : public ThemedView
{
    Q_OBJECT

public:
    explicit AssistantAccentLine(QWidget *parent = nullptr);

    void setAccent(bool accent);
    bool isAccent() const { return m_accent; }
    // The colour drawn now (between the two while the change runs).
    QColor color() const { return m_color; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override;

private:
    QColor target() const;

    bool m_accent = false;
    QColor m_color;
    QVariantAnimation *m_animation;
};

} // namespace ovix
