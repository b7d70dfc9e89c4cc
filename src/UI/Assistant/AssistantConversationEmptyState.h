#pragma once

#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ThemedView.h"

#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ovix {

class AssistantSymbolView;

// What an empty conversation shows: how to ask, questions about the last
// command to start from, and the way to the settings while no model is
// chosen. Main thread.
class AssistantConversationEmptyState final : public ThemedView
{
    Q_OBJECT

public:
    struct State {
        bool isDestination = false;
        QStringList suggestions;
        bool modelMissing = false;

        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr int kSuggestionWidth = 320;

    explicit AssistantConversationEmptyState(const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    std::function<void(const QString &suggestion)> useSuggestion;
    std::function<void()> openSettings;

    QLabel *heading() const { return m_heading; }
    QLabel *explanation() const { return m_explanation; }
    QLabel *example() const { return m_example; }
    QList<QPushButton *> suggestionButtons() const { return m_buttons; }
    QPushButton *settingsButton() const { return m_settings; }

protected:
    void restyle() override;

private:
    ComposerKeyLabels m_keys;
    State m_state;
    AssistantSymbolView *m_symbol;
    QLabel *m_heading;
    QLabel *m_explanation;
    QLabel *m_example;
    QWidget *m_suggestions;
    QVBoxLayout *m_suggestionsLayout;
    QList<QPushButton *> m_buttons;
    QPushButton *m_settings;
};

} // namespace ovix
