/*
 * Tests for the cursor and rendering preference stores. Each test builds a store over a fresh
 * UserDefaults file, writes raw values or calls setters, then checks what the store reads, what it
 * writes back, which signals fire and what registered probe views receive. CursorProbe records
 * every cursor applied to it. RenderProbe records applied renderings and reports outcomes through
 * the callback the store installed in it. Raw values are written before the store is built.
 */
#include "Platform/UserDefaults.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace ovix;

namespace {

// A preferences file of its own for each test.
struct Defaults {
    // dir is declared before store, so the directory exists when its path is taken. Members are
    // destroyed in reverse, so the store goes before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> store = std::make_unique<UserDefaults>(dir.path() + "/preferences.json");
    UserDefaults &operator*() { return *store; }
};

class CursorProbe : public QObject, public CursorApplicable
{
public:
    // Grows by one entry per applyCursor call, so its size counts how often the store applied a
    // preference.
    std::vector<CursorPreference> applied;
    void applyCursor(const CursorPreference &p) override { applied.push_back(p); }
};

TEST(CursorPreferences, StoredTextsReadExactlyOrFallBackKeyByKey)
{
    // An invalid QVariant leaves that key unset. Each key falls back on its own: "Bar" gives block
    // while "slow" still reads, and the bool and int rows fall back on both keys.
    struct Case {
        QVariant shape, blink;
        CursorPreference expected;
    } cases[] = {
        {{}, {}, {CursorShape::block, CursorBlink::normal}},
        {QStringLiteral("bar"), QStringLiteral("steady"), {CursorShape::bar, CursorBlink::steady}},
        {QStringLiteral("Bar"), QStringLiteral("slow"), {CursorShape::block, CursorBlink::slow}},
        {QStringLiteral("underline"), QStringLiteral("FAST"), {CursorShape::underline, CursorBlink::normal}},
        {true, 3, {CursorShape::block, CursorBlink::normal}},
    };
    for (const Case &c : cases) {
        Defaults defaults;
        if (c.shape.isValid())
            (*defaults).setValue(CursorPreferences::kShapeKey, c.shape);
        if (c.blink.isValid())
            (*defaults).setValue(CursorPreferences::kBlinkKey, c.blink);
        CursorPreferences store(*defaults);
        EXPECT_EQ(store.preference(), c.expected) << c.shape.toString().toStdString();
        // Reading writes nothing back.
        EXPECT_EQ((*defaults).value(CursorPreferences::kShapeKey), c.shape);
    }
}

TEST(CursorPreferences, ChangesStoreBothKeysAndReachLiveViewsOnce)
{
    Defaults defaults;
    CursorPreferences store(*defaults);
    int notified = 0;
    // Counts preferenceChanged emissions, so unchanged setters can be shown to stay silent.
    QObject::connect(&store, &CursorPreferences::preferenceChanged, [&] { ++notified; });
    auto view = std::make_unique<CursorProbe>();
    // Registering applies the current preference at once; registering the same view again adds no
    // second application.
    store.registerApplier(view.get());
    store.registerApplier(view.get());
    ASSERT_EQ(view->applied.size(), 1u) << "registered twice, applied once";

    // Setting the value already in effect neither notifies nor writes, so the shape key is still
    // absent below.
    store.setShape(CursorShape::block); // unchanged
    store.reset();                      // already the defaults
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE((*defaults).contains(CursorPreferences::kShapeKey));

    // The first real change writes both keys, so the stored shape is the default block.
    store.setBlink(CursorBlink::steady);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ((*defaults).string(CursorPreferences::kShapeKey), QStringLiteral("block")) << "both keys are stored";
    EXPECT_EQ((*defaults).string(CursorPreferences::kBlinkKey), QStringLiteral("steady"));
    ASSERT_EQ(view->applied.size(), 2u);
    // Steady blink with the default block shape maps to SteadyBlock.
    EXPECT_EQ(view->applied.back().cursorStyle(), engine::CaretStyle::SteadyBlock);

    view.reset();
    store.setShape(CursorShape::bar); // no live view: still stored
    EXPECT_EQ((*defaults).string(CursorPreferences::kShapeKey), QStringLiteral("bar"));
}

TEST(CursorPreferences, CaretStylesAndIntervals)
{
    using engine::CaretStyle;
    struct Case {
        CursorShape shape;
        CursorBlink blink;
        CaretStyle style;
        // The blink interval expected from engineInterval. Steady still yields 0.6 there, while
        // interval() reports no interval for it.
        double engine;
    } cases[] = {
        {CursorShape::block, CursorBlink::fast, CaretStyle::BlinkingBlock, 0.3},
        {CursorShape::bar, CursorBlink::normal, CaretStyle::BlinkingBar, 0.6},
        {CursorShape::underline, CursorBlink::slow, CaretStyle::BlinkingUnderline, 1.0},
        {CursorShape::underline, CursorBlink::steady, CaretStyle::SteadyUnderline, 0.6},
        {CursorShape::bar, CursorBlink::steady, CaretStyle::SteadyBar, 0.6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ((CursorPreference{c.shape, c.blink}.cursorStyle()), c.style);
        EXPECT_DOUBLE_EQ(engineInterval(c.blink), c.engine);
    }
    EXPECT_FALSE(interval(CursorBlink::steady));
}

class RenderProbe : public QObject, public RenderingApplicable
{
public:
    std::optional<RenderingOutcome> outcome;
    std::function<void()> changed;
    std::vector<TerminalRendering> applied;

    std::optional<RenderingOutcome> renderingOutcome() const override { return outcome; }
    void setOnRenderingOutcomeChanged(std::function<void()> callback) override { changed = std::move(callback); }
    void applyRendering(TerminalRendering rendering) override { applied.push_back(rendering); }
    // Stores the outcome first, then fires the store's callback, so the store reads the new value
    // when it recombines.
    void report(RenderingOutcome next)
    {
        outcome = std::move(next);
        if (changed)
            changed();
    }
};

TEST(RenderingPreferences, ChoiceIsStoredAppliedAndOutcomesCombine)
{
    Defaults defaults;
    (*defaults).setValue(RenderingPreferences::kRenderingKey, QStringLiteral("Metal"));
    RenderingPreferences store(*defaults);
    // "Metal" is not the stored text for the GPU choice, so reading falls back to automatic.
    EXPECT_EQ(store.rendering(), TerminalRendering::automatic) << "letter case matters";
    EXPECT_FALSE(store.outcome());

    int outcomeSignals = 0;
    QObject::connect(&store, &RenderingPreferences::outcomeChanged, [&] { ++outcomeSignals; });
    RenderProbe first, second;
    store.registerApplier(&first);
    store.registerApplier(&second);
    // Registration applies the current choice once to each view.
    EXPECT_EQ(first.applied, std::vector<TerminalRendering>{TerminalRendering::automatic});
    EXPECT_FALSE(store.outcome()) << "no view reported yet";

    first.report(RenderingOutcome::metal("llvmpipe"));
    second.report(RenderingOutcome::cpuFallback("sem GPU"));
    EXPECT_EQ(store.outcome(), RenderingOutcome::cpuFallback("sem GPU"));
    // Metal from one view and a CPU fallback from another combine to the fallback. Each report
    // changed the combined outcome, giving two signals.
    EXPECT_EQ(outcomeSignals, 2);
    second.report(RenderingOutcome::cpuFallback("sem GPU")); // equal: silent
    EXPECT_EQ(outcomeSignals, 2);

    store.setRendering(TerminalRendering::cpu);
    // Repeating the same choice neither reapplies nor notifies: first holds only automatic and
    // cpu.
    store.setRendering(TerminalRendering::cpu);
    EXPECT_EQ(first.applied.size(), 2u);
    EXPECT_EQ((*defaults).string(RenderingPreferences::kRenderingKey), QStringLiteral("cpu"));
}

TEST(RenderingOutcome, CombinationSummaryAndReasons)
{
    using O = RenderingOutcome;
    // No outcomes combine to nothing. metalKept outranks metal, and among several fallbacks the
    // first one listed ("x") is kept.
    EXPECT_FALSE(O::combined({}));
    EXPECT_EQ(O::combined({O::cpu(), O::cpu()}), O::cpu());
    EXPECT_EQ(O::combined({O::metal("a"), O::metalKept("b", "r")}), O::metalKept("b", "r"));
    EXPECT_EQ(O::combined({O::metal("a"), O::cpuFallback("x"), O::cpuFallback("y")}), O::cpuFallback("x"));
    // Metal outcomes compare their descriptions too.
    EXPECT_NE(O::metal("a"), O::metal("b"));

    EXPECT_EQ(O::metal("Mesa").summary(), QStringLiteral("GPU (OpenGL) · Mesa"));
    EXPECT_EQ(O::cpuFallback("r").summary(), QStringLiteral("CPU · GPU (OpenGL) indisponível (r)"));
    EXPECT_EQ(O::metalKept("d", "r").summary(), QStringLiteral("GPU (OpenGL) · d (não foi possível desligar: r)"));
    EXPECT_EQ(O::cpu().summary(), QStringLiteral("CPU"));

    using K = engine::RendererFailureKind;
    struct Case {
        K kind;
        const char *reason;
    } cases[] = {
        {K::ShaderCompilationFailed, "os shaders não puderam ser compilados"},
        {K::ShaderLibraryMissing, "os shaders não puderam ser compilados"},
        {K::NoGlyphAtlas, "a GPU não alocou os recursos do renderizador"},
        {K::RendererBusy, "o renderizador não conseguiu desenhar um quadro"},
        {K::NoFrame, "o renderizador não conseguiu desenhar um quadro"},
        {K::NoGpuDevice, "este computador não tem uma GPU compatível"},
        {K::GpuFrameworkUnavailable, "este computador não tem uma GPU compatível"},
    };
    // Several failure kinds share one reason, and the detail text given with the kind never shows
    // in it.
    for (const Case &c : cases)
        EXPECT_EQ(O::reasonFor({c.kind, QStringLiteral("detalhe")}), QString::fromUtf8(c.reason));
}

} // namespace
