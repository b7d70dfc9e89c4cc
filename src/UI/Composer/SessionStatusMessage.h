#pragma once

#include "Shell/ConnectionPhase.h"
#include "Support/Clock.h"
#include "Support/DelayedTask.h"
#include "Theme/ThemeTokens.h"
#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ThemedView.h"

#include <QString>

#include <chrono>
#include <functional>

class QPushButton;

namespace ovix {

class ElidedLabel;

// The left part of the status line: a symbol and one line telling the
// connection's phase, or the status line's own text when no phase is to be
// shown, and for 10 seconds after a failed connection a button that sends
// the failed command again. While the phase is failed the row is rebuilt on
// a one-second timeline of the models' clock, so the retry window closes
// without any other event. Main thread.
class SessionStatusMessage final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr Duration kRetryWindow = std::chrono::seconds(10);
    static constexpr Duration kTick = std::chrono::seconds(1);

    struct Inputs {
        ConnectionPhase phase;
        bool isRunning = false;
        QString fallback;
        bool canRetry = false; // the retry button is enabled (the shell sits at its prompt)
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };

    enum class Tint : std::uint8_t { success, warning, textSecondary };

    // What the row shows at one instant.
    struct Content {
        ComposerSymbol symbol = ComposerSymbol::circleFill;
        qreal symbolSize = 6;
        QString text;
        Tint tint = Tint::textSecondary;
        bool showsRetry = false;
        bool retryEnabled = false;
        friend bool operator==(const Content &, const Content &) = default;
    };

    static ComposerSymbol phaseSymbol(const ConnectionPhase &phase);
    static bool showsPhase(const ConnectionPhase &phase, bool isRunning, Instant now);
    static Tint tint(const ConnectionPhase &phase, bool isRunning, bool showsPhase);
    static ThemeColor color(const ThemeTokens &tokens, Tint tint);
    static Content content(const Inputs &inputs, Instant now);

    explicit SessionStatusMessage(QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    void setInputs(const Inputs &inputs);
    // The row as shown now.
    const Content &shown() const { return m_content; }
    SymbolView *icon() const { return m_icon; }
    ElidedLabel *textLabel() const { return m_text; }
    QPushButton *retryButton() const { return m_retry; }

    // What "Tentar de novo" does.
    std::function<void()> retry;

protected:
    void restyle() override;

private:
    void refresh();
    void tick();

    Inputs m_inputs;
    Content m_content;
    SymbolView *m_icon;
    ElidedLabel *m_text;
    QPushButton *m_retry;
    Instant m_timelineStart{};
    qint64 m_ticks = 0;
    DelayedTask m_timeline{this};
};

} // namespace ovix
