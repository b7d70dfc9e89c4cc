#pragma once

#include "Engine/Widget/RendererError.h"
#include "Support/RawValue.h"
#include "Support/WeakList.h"

#include <QObject>
#include <QString>

#include <span>
#include <functional>
#include <optional>
#include <vector>

namespace ovix {

class UserDefaults;

// How terminals are drawn. `metal` is the GPU path (OpenGL here); the raw
// value stays "metal" in the preferences.
enum class TerminalRendering { automatic, metal, cpu };

QString rawValue(TerminalRendering rendering);
QString title(TerminalRendering rendering);
template <>
std::span<const TerminalRendering> allCases<TerminalRendering>();

// What actually draws a terminal view.
struct RenderingOutcome {
    enum class Kind { metal, cpuFallback, metalKept, cpu };

    Kind kind = Kind::cpu;
    QString device; // metal, metalKept
    QString reason; // cpuFallback, metalKept

    static RenderingOutcome metal(const QString &device) { return {Kind::metal, device, {}}; }
    static RenderingOutcome cpuFallback(const QString &reason) { return {Kind::cpuFallback, {}, reason}; }
    static RenderingOutcome metalKept(const QString &device, const QString &reason)
    {
        return {Kind::metalKept, device, reason};
    }
    static RenderingOutcome cpu() { return {Kind::cpu, {}, {}}; }

    // The status line of the settings screen.
    QString summary() const;
    // The worst outcome wins, the first of its kind in list order:
    // cpuFallback, then metalKept, then metal, else the first (all cpu).
    static std::optional<RenderingOutcome> combined(const std::vector<RenderingOutcome> &outcomes);
    // The text that explains a GPU renderer failure.
    static QString reasonFor(const engine::RendererError &error);

    friend bool operator==(const RenderingOutcome &, const RenderingOutcome &) = default;
};

// Implemented by the terminal views (QObjects) whose renderer follows the
// preference.
class RenderingApplicable
{
public:
    virtual ~RenderingApplicable() = default;
    virtual std::optional<RenderingOutcome> renderingOutcome() const = 0;
    // Called on the main thread after the view's outcome changed.
    virtual void setOnRenderingOutcomeChanged(std::function<void()> callback) = 0;
    virtual void applyRendering(TerminalRendering rendering) = 0;
};

// The renderer choice for every terminal, kept in the user's preferences,
// and the combined outcome of the live views. Main thread only.
class RenderingPreferences final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kRenderingKey = "ovix.terminal.rendering";

    explicit RenderingPreferences(UserDefaults &defaults);
    static RenderingPreferences &shared();
    // The GPU's name (OpenGL renderer string), looked up once; none without
    // a usable OpenGL context.
    static std::optional<QString> metalDeviceName();

    TerminalRendering rendering() const { return m_rendering; }
    void setRendering(TerminalRendering rendering);
    std::optional<RenderingOutcome> outcome() const { return m_outcome; }

    void registerApplier(RenderingApplicable *applier);
    void refreshOutcome();

signals:
    void renderingChanged();
    void outcomeChanged();

private:
    TerminalRendering m_rendering = TerminalRendering::automatic;
    std::optional<RenderingOutcome> m_outcome;
    UserDefaults &m_defaults;
    WeakList<RenderingApplicable> m_appliers;
};

} // namespace ovix
