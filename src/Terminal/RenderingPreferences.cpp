/*
 * Maps renderer choices to stored strings and titles, and summarises what the views actually
 * render with. It also keeps the shared preference store. The store reads the stored choice when
 * it is built, and it persists each change and pushes it to every registered view. It folds the
 * views' reported outcomes into one combined outcome, refreshed through a callback installed at
 * registration.
 */
#include "Terminal/RenderingPreferences.h"

#include "Engine/Widget/RenderSurface.h"
#include "Platform/UserDefaults.h"

#include <QPointer>

namespace ovix {

// These strings are written to the defaults by setRendering, so renaming one loses stored choices.
QString rawValue(TerminalRendering rendering)
{
    switch (rendering) {
    case TerminalRendering::automatic: return QStringLiteral("automatic");
    case TerminalRendering::metal: return QStringLiteral("metal");
    case TerminalRendering::cpu: return QStringLiteral("cpu");
    }
    Q_UNREACHABLE();
}

QString title(TerminalRendering rendering)
{
    switch (rendering) {
    case TerminalRendering::automatic: return QStringLiteral("Automática");
    case TerminalRendering::metal: return QStringLiteral("GPU (OpenGL)");
    case TerminalRendering::cpu: return QStringLiteral("CPU");
    }
    Q_UNREACHABLE();
}

template <>
std::span<const TerminalRendering> allCases<TerminalRendering>()
{
    static constexpr TerminalRendering cases[] = {TerminalRendering::automatic, TerminalRendering::metal,
                                                  TerminalRendering::cpu};
    return cases;
}

QString RenderingOutcome::summary() const
{
    const QString gpu = QStringLiteral("GPU (OpenGL)");
    switch (kind) {
    case Kind::metal: return gpu + QStringLiteral(" · ") + device;
    case Kind::cpuFallback: return QStringLiteral("CPU · %1 indisponível (%2)").arg(gpu, reason);
    case Kind::metalKept: return QStringLiteral("%1 · %2 (não foi possível desligar: %3)").arg(gpu, device, reason);
    case Kind::cpu: return QStringLiteral("CPU");
    }
    return {};
}

std::optional<RenderingOutcome> RenderingOutcome::combined(const std::vector<RenderingOutcome> &outcomes)
{
    if (outcomes.empty())
        return std::nullopt;
    // Picks by fixed severity: any cpuFallback wins, then metalKept, then metal, and otherwise the
    // first outcome. For example, [cpu, metal, cpuFallback] yields the cpuFallback entry.
    for (Kind worst : {Kind::cpuFallback, Kind::metalKept, Kind::metal}) {
        for (const RenderingOutcome &outcome : outcomes) {
            if (outcome.kind == worst)
                return outcome;
        }
    }
    return outcomes.front();
}

QString RenderingOutcome::reasonFor(const engine::RendererError &error)
{
    using K = engine::RendererFailureKind;
    switch (error.kind) {
    case K::ShaderLibraryLoadFailed:
    case K::ShaderFunctionMissing:
    case K::ShaderSourceMissing:
    case K::ShaderCompilationFailed:
    case K::PipelineCreationFailed:
    case K::ShaderLibraryMissing:
        return QStringLiteral("os shaders não puderam ser compilados");
    case K::NoCommandQueue:
    case K::NoGlyphAtlas:
    case K::NoSamplerState:
        return QStringLiteral("a GPU não alocou os recursos do renderizador");
    case K::RendererBusy:
    case K::NoFrame:
        return QStringLiteral("o renderizador não conseguiu desenhar um quadro");
    case K::GpuFrameworkUnavailable:
    case K::NoGpuDevice:
        return QStringLiteral("este computador não tem uma GPU compatível");
    }
    // A kind outside the cases above gets the error's own description.
    return error.description();
}

RenderingPreferences::RenderingPreferences(UserDefaults &defaults) : m_defaults(defaults)
{
    // Stored text that does not parse becomes automatic.
    if (auto text = defaults.string(QString::fromLatin1(kRenderingKey)))
        m_rendering = fromRawValue<TerminalRendering>(*text).value_or(TerminalRendering::automatic);
}

RenderingPreferences &RenderingPreferences::shared()
{
    // Function-local static, built on first use from the standard defaults.
    static RenderingPreferences store(UserDefaults::standard());
    return store;
}

std::optional<QString> RenderingPreferences::metalDeviceName()
{
    // The same probe as the renderer switch, so a platform the switch refuses
    // names no GPU either.
    static const std::optional<QString> name = []() -> std::optional<QString> {
        const engine::GpuProbe probe = engine::probeGpu();
        if (probe.error || probe.deviceName.isEmpty())
            return std::nullopt;
        return probe.deviceName;
    }();
    return name;
}

void RenderingPreferences::setRendering(TerminalRendering rendering)
{
    // Setting the current value does nothing: there is no signal, no write and no re-apply.
    if (rendering == m_rendering)
        return;
    m_rendering = rendering;
    emit renderingChanged();
    m_defaults.setValue(QString::fromLatin1(kRenderingKey), rawValue(rendering));
    for (RenderingApplicable *applier : m_appliers.live())
        applier->applyRendering(rendering);
    refreshOutcome();
}

void RenderingPreferences::registerApplier(RenderingApplicable *applier)
{
    // When insert reports the applier already present, its callback is not replaced and it is not
    // re-applied.
    if (!m_appliers.insert(applier))
        return;
    // The callback holds a QPointer, so a report arriving after the store is destroyed is ignored.
    QPointer<RenderingPreferences> self(this);
    applier->setOnRenderingOutcomeChanged([self] {
        if (self)
            self->refreshOutcome();
    });
    // The new view gets the current choice at once, and the combined outcome is then recomputed to
    // include it.
    applier->applyRendering(m_rendering);
    refreshOutcome();
}

void RenderingPreferences::refreshOutcome()
{
    std::vector<RenderingOutcome> outcomes;
    for (RenderingApplicable *applier : m_appliers.live()) {
        if (auto outcome = applier->renderingOutcome())
            outcomes.push_back(*outcome);
    }
    const std::optional<RenderingOutcome> next = RenderingOutcome::combined(outcomes);
    // outcomeChanged fires only when the combined outcome differs, so reports that change nothing
    // stay quiet.
    if (next == m_outcome)
        return;
    m_outcome = next;
    emit outcomeChanged();
}

} // namespace ovix
