/*
 * Tests the Terminal settings pane and its parts: the rendering-status line, the cursor preview
 * and the cursor, block and rendering controls. The TerminalSettings fixture builds real stores
 * over one UserDefaults taken from StandardPreferencesScope. Clicks and keys on the pane go
 * through those stores and can be read back from the stored file. The same link is checked the
 * other way: a change made on a store directly must show in the pane. The preview tests move time
 * only through a manual clock and read the painted pixels against the active theme's colours.
 */
#include "UI/Settings/CursorSettingsView.h"

#include "Blocks/BlockPreferences.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Settings/CursorPreview.h"
#include "UI/Settings/RenderingStatus.h"
#include "UI/Settings/SegmentedControl.h"
#include "UI/Settings/SettingsPreferencesScope.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceViewFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// The pane over real stores on the test's own preferences file.
class TerminalSettings : public ::testing::Test
{
protected:
    // Declared first because members are built in declaration order: the scope must exist before
    // defaults() is read below and before any store takes it.
    StandardPreferencesScope preferences;
    UserDefaults &defaults = StandardPreferencesScope::defaults();
    CursorPreferences cursor{defaults};
    RenderingPreferences rendering{defaults};
    BlockPreferences blocks{defaults};
    // The store gets a copy of the built-in themes and the same defaults as the other stores.
    ThemeStore themes{std::vector<Theme>(ThemeCatalog::builtIn().begin(), ThemeCatalog::builtIn().end()), defaults,
                      [] { return true; }};
};

// A warning appears in two cases: GPU was chosen explicitly but the terminal fell back to CPU, or
// CPU was chosen but GPU could not be switched off. A fallback under the automatic choice stays
// secondary.
TEST(RenderingStatus, SaysWhatDrawsAndWarnsOnlyAgainstAnExplicitChoice)
{
    using Tone = RenderingStatusContent::Tone;
    using R = TerminalRendering;
    const auto gpu = RenderingOutcome::metal(QStringLiteral("llvmpipe"));
    const auto fallback = RenderingOutcome::cpuFallback(QStringLiteral("sem contexto"));
    const auto kept = RenderingOutcome::metalKept(QStringLiteral("llvmpipe"), QStringLiteral("falhou"));
    const QString fallbackText = QStringLiteral("CPU · GPU (OpenGL) indisponível (sem contexto)");
    const struct {
        std::optional<RenderingOutcome> outcome;
        R choice;
        QString text;
        QString symbol;
        Tone tone;
    } cases[] = {
        {std::nullopt, R::automatic, "Ainda sem terminal aberto", "cpu", Tone::secondary},
        {std::nullopt, R::metal, "Ainda sem terminal aberto", "cpu", Tone::secondary},
        {gpu, R::automatic, "GPU (OpenGL) · llvmpipe", "bolt.fill", Tone::secondary},
        {gpu, R::metal, "GPU (OpenGL) · llvmpipe", "bolt.fill", Tone::secondary},
        {fallback, R::metal, fallbackText, "exclamationmark.triangle", Tone::warning},
        {fallback, R::automatic, fallbackText, "cpu", Tone::secondary},
        {fallback, R::cpu, fallbackText, "cpu", Tone::secondary},
        {kept, R::cpu, "GPU (OpenGL) · llvmpipe (não foi possível desligar: falhou)", "exclamationmark.triangle",
         Tone::warning},
        {RenderingOutcome::cpu(), R::cpu, "CPU", "cpu", Tone::secondary},
        {RenderingOutcome::cpu(), R::automatic, "CPU", "cpu", Tone::secondary},
    };
    // One row is reused for every case, so each call to set must fully replace what the last case
    // left.
    RenderingStatus row;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + rawValue(c.choice).toStdString());
        const RenderingStatusContent content = renderingStatusContent(c.outcome, c.choice);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.tone, c.tone);
        // Every symbol the content names must have a drawing.
        EXPECT_TRUE(hasAssistantSymbol(content.symbol)) << "a symbol of its own, not the ring of an unknown name";
        row.set(c.outcome, c.choice);
        // The row's accessible name is the status text with "Em uso: " in front.
        EXPECT_EQ(row.accessibleName(), "Em uso: " + c.text);
        // The warning tone is a fixed orange, and every other tone takes the palette's placeholder
        // colour.
        if (c.tone == Tone::warning)
            EXPECT_EQ(row.toneColor(), QColor(0xff, 0x95, 0x00));
        else
            EXPECT_EQ(row.toneColor(), row.palette().color(QPalette::PlaceholderText));
    }
}

TEST(CursorPreview, SpeaksItsShapeAndRate)
{
    const struct {
        CursorPreference preference;
        const char *label;
    } cases[] = {
        {{CursorShape::bar, CursorBlink::slow}, "Prévia do cursor: Linha vertical, piscar devagar"},
        {{CursorShape::block, CursorBlink::steady}, "Prévia do cursor: Bloco, fixo"},
        {{CursorShape::underline, CursorBlink::fast}, "Prévia do cursor: Sublinhado, piscar rápido"},
    };
    CursorPreview preview;
    for (const auto &c : cases) {
        preview.setPreference(c.preference);
        EXPECT_EQ(preview.accessibleName(), QString::fromUtf8(c.label));
    }
}

TEST_F(TerminalSettings, RestoreIsEnabledOffTheDefaultAndBringsItBack)
{
    CursorSettingsView pane(cursor, rendering, blocks, themes);
    pane.show();
    EXPECT_EQ(pane.accessibleName(), "Terminal");
    const struct {
        CursorShape shape;
        CursorBlink blink;
        // The restore button is enabled exactly when the preference differs from block with normal
        // blink.
        bool enabled;
    } cases[] = {
        {CursorShape::block, CursorBlink::normal, false}, {CursorShape::bar, CursorBlink::normal, true},
        {CursorShape::block, CursorBlink::steady, true},  {CursorShape::underline, CursorBlink::fast, true},
        {CursorShape::block, CursorBlink::normal, false},
    };
    for (const auto &c : cases) {
        // The preference is set on the store, not through the pane, so these rows also check that
        // the pane follows store changes at once.
        cursor.setShape(c.shape);
        cursor.setBlink(c.blink);
        EXPECT_EQ(pane.restoreButton()->isEnabled(), c.enabled) << rawValue(c.shape).toStdString() << " "
                                                                << rawValue(c.blink).toStdString();
    }
    // Segment 2 is the underline shape. Starting from normal blink, the Down key moves to slow, as
    // the expected preference shows.
    QTest::mouseClick(pane.shapePicker()->segment(2), Qt::LeftButton);
    pane.blinkPicker()->setFocus();
    QTest::keyClick(pane.blinkPicker(), Qt::Key_Down);
    EXPECT_EQ(cursor.preference(), (CursorPreference{CursorShape::underline, CursorBlink::slow}));
    // Restore brings back block with normal blink, and the button disables itself because the
    // preference is the default again.
    QTest::mouseClick(pane.restoreButton(), Qt::LeftButton);
    EXPECT_EQ(pane.shapePicker()->segment(pane.shapePicker()->currentIndex())->text(), "Bloco");
    EXPECT_EQ(pane.blinkPicker()->currentText(), "Piscar normal");
    EXPECT_FALSE(pane.restoreButton()->isEnabled());
}

TEST_F(TerminalSettings, EachControlStoresThroughItsStoreAndANewStoreReadsItBack)
{
    // The shape is stored as a string elsewhere, such as "bar", so an integer here must read as
    // the first shape.
    defaults.setValue(QString::fromLatin1(CursorPreferences::kShapeKey), 7);
    CursorPreferences odd(defaults);
    CursorSettingsView pane(odd, rendering, blocks, themes);
    pane.show();
    EXPECT_EQ(pane.shapePicker()->currentIndex(), 0) << "another type reads as the default shape";
    EXPECT_TRUE(pane.blocksToggle()->isChecked());
    // Index 0 is the default rendering choice, and segment 1 is labelled GPU (OpenGL).
    EXPECT_EQ(pane.renderingPicker()->currentIndex(), 0);
    EXPECT_EQ(pane.renderingPicker()->segment(1)->text(), "GPU (OpenGL)");
    EXPECT_EQ(pane.renderingStatus()->content().text, "Ainda sem terminal aberto");

    // Segment 1 is bar, the Up key from normal blink gives fast, the click turns blocks off and
    // rendering segment 2 is cpu.
    QTest::mouseClick(pane.shapePicker()->segment(1), Qt::LeftButton);
    pane.blinkPicker()->setFocus();
    QTest::keyClick(pane.blinkPicker(), Qt::Key_Up);
    QTest::mouseClick(pane.blocksToggle(), Qt::LeftButton);
    QTest::mouseClick(pane.renderingPicker()->segment(2), Qt::LeftButton);

    // The enum choices are stored as strings and the block setting as a bool.
    EXPECT_EQ(StandardPreferencesScope::storedValue(CursorPreferences::kShapeKey), QVariant(QStringLiteral("bar")));
    EXPECT_EQ(StandardPreferencesScope::storedValue(CursorPreferences::kBlinkKey), QVariant(QStringLiteral("fast")));
    EXPECT_EQ(StandardPreferencesScope::storedValue(BlockPreferences::kKey), QVariant(false));
    EXPECT_EQ(StandardPreferencesScope::storedValue(RenderingPreferences::kRenderingKey), QVariant(QStringLiteral("cpu")));
    // A second UserDefaults on the same path, separate from the one the stores share, reads every
    // choice back.
    UserDefaults fresh(UserDefaults::standardPath());
    EXPECT_EQ(CursorPreferences(fresh).preference(), (CursorPreference{CursorShape::bar, CursorBlink::fast}));
    EXPECT_FALSE(BlockPreferences(fresh).isEnabled());
    EXPECT_EQ(RenderingPreferences(fresh).rendering(), TerminalRendering::cpu);
    // The preview follows the store the pane was given, here the one that started from the odd
    // value.
    EXPECT_EQ(pane.preview()->preference(), (CursorPreference{CursorShape::bar, CursorBlink::fast}));

    // Changes made elsewhere show too.
    blocks.setEnabled(true);
    EXPECT_TRUE(pane.blocksToggle()->isChecked());
    rendering.setRendering(TerminalRendering::metal);
    EXPECT_EQ(pane.renderingPicker()->currentIndex(), 1);
}

TEST_F(TerminalSettings, ThePreviewBlinksAtTheChosenRateAndKeepsItsPhaseOverAShapeChange)
{
    // Time moves only when the test calls advance, and pendingCount reports the timers still
    // waiting.
    ManualClockScope time;
    cursor.setBlink(CursorBlink::steady);
    CursorSettingsView pane(cursor, rendering, blocks, themes);
    pane.show();
    CursorPreview *preview = pane.preview();
    time.clock.advance(5s);
    EXPECT_TRUE(preview->caretVisible()) << "Fixo never blinks";
    // A steady cursor keeps no timer at all.
    EXPECT_EQ(time.clock.pendingCount(), 0u);

    cursor.setBlink(CursorBlink::fast);
    EXPECT_TRUE(preview->caretVisible());
    // The fast rate switches every 300 ms, so the caret is still shown at 290 ms and hidden at 300
    // ms.
    time.clock.advance(290ms);
    EXPECT_TRUE(preview->caretVisible()) << "shown for a whole interval first";
    time.clock.advance(10ms);
    EXPECT_FALSE(preview->caretVisible());

    // Hidden 0.15 s into the phase: a new shape keeps both phase and rate.
    time.clock.advance(150ms);
    // At 450 ms the caret is hidden. Changing the shape keeps it hidden, and it shows again at 600
    // ms, the same time it would have without the change.
    cursor.setShape(CursorShape::underline);
    EXPECT_FALSE(preview->caretVisible());
    time.clock.advance(150ms);
    EXPECT_TRUE(preview->caretVisible());

    // A new rate starts again shown.
    time.clock.advance(300ms);
    EXPECT_FALSE(preview->caretVisible());
    cursor.setBlink(CursorBlink::slow);
    EXPECT_TRUE(preview->caretVisible());
    time.clock.advance(999ms);
    EXPECT_TRUE(preview->caretVisible());
    time.clock.advance(1ms);
    EXPECT_FALSE(preview->caretVisible());

    // Hiding the pane cancels the blink timer.
    pane.hide();
    EXPECT_EQ(time.clock.pendingCount(), 0u) << "no blinking off screen";
}

TEST_F(TerminalSettings, ThePreviewIsPaintedInTheThemesColoursAndFollowsTheTheme)
{
    // A steady cursor makes sure the caret is drawn whenever the preview is grabbed.
    cursor.setBlink(CursorBlink::steady);
    CursorSettingsView pane(cursor, rendering, blocks, themes);
    pane.resize(640, 700);
    pane.show();
    CursorPreview *preview = pane.preview();
    for (const QString &id : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")}) {
        SCOPED_TRACE(id.toStdString());
        themes.useFixed(id);
        const ThemeTokens &tokens = themes.tokens();
        const QImage image = preview->grab().toImage();
        // The grabbed image is in device pixels, so logical points are multiplied by its pixel
        // ratio.
        const qreal scale = image.devicePixelRatio();
        const QPointF caret = preview->caretRect().center() * scale;
        EXPECT_EQ(image.pixelColor(caret.toPoint()), toQColor(tokens.caret));
        // A point 20 logical pixels in from the right edge, at half height, must show the
        // background.
        EXPECT_EQ(image.pixelColor(QPoint(int(image.width() - 20 * scale), int(image.height() / 2))),
                  toQColor(tokens.background));
        // The bar leaves the rest of the cell to the background.
        cursor.setShape(CursorShape::bar);
        const QImage bar = preview->grab().toImage();
        // At x offset 6 from the cell's left edge the pixel is background, and at offset 1 it is
        // the bar.
        EXPECT_EQ(bar.pixelColor((preview->caretRect().topLeft() + QPointF(6, 9)).toPoint() * scale),
                  toQColor(tokens.background));
        EXPECT_EQ(bar.pixelColor((preview->caretRect().topLeft() + QPointF(1, 9)).toPoint() * scale),
                  toQColor(tokens.caret));
        // The shape goes back to block so the next theme starts from the shape whose centre check
        // comes first.
        cursor.setShape(CursorShape::block);
    }
}

} // namespace
