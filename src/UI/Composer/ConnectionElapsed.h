#pragma once

#include "Support/Clock.h"
#include "Support/DelayedTask.h"
#include "UI/Composer/ThemedView.h"

#include <QString>

#include <optional>

namespace ovix {

// The time since a connection attempt began, counted on a one-second
// timeline that starts at the attempt: nothing for the first 3 seconds, then
// "12 s", then "2 min 05 s". The models' clock drives it, so tests move time
// by hand. Main thread.
class ConnectionElapsed final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr double kThresholdSeconds = 3;

    explicit ConnectionElapsed(Instant since, QWidget *parent = nullptr);

    Instant since() const { return m_since; }
    void setSince(Instant since);
    // What the timeline shows at `now`: the label of its last tick.
    static std::optional<QString> label(Instant since, Instant now);
    // What is shown now; none while hidden.
    const std::optional<QString> &text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override { update(); }

private:
    void tick();

    Instant m_since;
    std::optional<QString> m_text;
    DelayedTask m_timer{this};
};

} // namespace ovix
