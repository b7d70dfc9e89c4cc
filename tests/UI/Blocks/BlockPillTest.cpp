/*
 * Tests the block action pill in three layers: the pure layout that finds the block under a pixel
 * height and places the pill frame, the model's change notifications, triggers and timed copy
 * confirmation, and the buttons and painting that reflect the model. The fixture installs a
 * ManualClock before creating the model, so the one-second check mark advances only through
 * m_clock.advance. It also records every perform call and every announced text, so each test can
 * compare them against the exact actions, block ids and messages it expects.
 */
#include "UI/Blocks/BlockPill.h"

#include "Support/Clock.h"
#include "UI/ThemeScope.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

using Action = BlockPillModel::Action;

// 24 rows of 8 x 16 pixels, 80 columns, starting at buffer row 100, the text
// area 12 pixels in and 8 down.
BlockViewport viewport(int scale = 1, int cellHeight = 16, int cols = 80)
{
    BlockViewport v;
    v.scale = scale;
    // Only the cell height is a parameter, and it is given unscaled: viewport(2) gives 16 by 32
    // cells, and viewport(1, 40) gives 8 by 40 cells.
    v.cellWidth = 8 * scale;
    v.cellHeight = cellHeight * scale;
    v.cols = cols;
    v.rows = 24;
    v.topRow = 100;
    // The origin scales with the cells, so at scale 2 the text area starts at 24, 16.
    v.originX = 12 * scale;
    v.originY = 8 * scale;
    return v;
}

// Against the viewport's buffer rows 100 to 123, buffer rows 100 and 101 fall in block 1, rows 102
// to 110 in block 2, rows 111 to 122 in no block, and row 123 in block 3.
const std::vector<BlockSpan> kSpans = {
    {1, 90, 91, 101, false},  // begins above the viewport
    {2, 102, 103, 110, false},
    {3, 123, 124, 123, false}, // header only, on the last visible row
};

// A height maps to buffer row topRow + (y - originY) / cellHeight; for example, 8 + 16 * 5 + 3 is
// row 5, buffer row 105, which is block 2. At scale 2, 16 + 32 * 5 + 31 is also row 5. A viewport
// whose cell height is 0 finds no block.
TEST(BlockPillLayout, FindsTheBlockUnderAHeight)
{
    struct Case {
        const char *name;
        int y;
        BlockViewport viewport;
        std::optional<std::uint64_t> block;
    };
    BlockViewport unmeasured = viewport();
    unmeasured.cellHeight = 0;
    const Case cases[] = {
        {"above the text area", 7, viewport(), std::nullopt},
        {"top pixel of the first row", 8, viewport(), 1},
        {"second row, still the first block", 8 + 16 + 15, viewport(), 1},
        {"first row of the second block", 8 + 16 * 2, viewport(), 2},
        {"inside the second block", 8 + 16 * 5 + 3, viewport(), 2},
        {"a row no block holds", 8 + 16 * 15, viewport(), std::nullopt},
        {"the last visible row", 8 + 16 * 23 + 15, viewport(), 3},
        {"below the last visible row", 8 + 16 * 24, viewport(), std::nullopt},
        {"at scale 2", 16 + 32 * 5 + 31, viewport(2), 2},
        {"cell not measured", 8 + 16 * 5, unmeasured, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<BlockSpan> span = BlockPillLayout::block(c.y, c.viewport, kSpans);
        // The span is reduced to its id, so a missing span compares as nullopt against the
        // expected value.
        EXPECT_EQ(span ? std::optional(span->id) : std::nullopt, c.block) << c.name;
    }
}

// The text area's right edge is originX + cols * cellWidth, so 12 + 640 = 652, and the pill's x is
// 652 - 122 = 530. Rows shorter than the 26-pixel pill keep the row's top. A 40-pixel row centres
// the pill at (40 - 26) / 2 = 7, so block 2's first row, row 2, gives 8 + 80 + 7. In the narrow
// case the x is 12 + 80 - 122 = -30, which is left as it is.
TEST(BlockPillLayout, PlacesThePillOnTheFirstVisibleRow)
{
    struct Case {
        const char *name;
        BlockSpan span;
        BlockViewport viewport;
        PixelRect frame;
    };
    const Case cases[] = {
        // The right edge 10 points (122 - 112) left of the text's right edge.
        {"a block begun above the viewport", kSpans[0], viewport(), {12 + 640 - 122, 8, 112, 26}},
        {"a short row: the pill keeps the row's top", kSpans[1], viewport(), {530, 8 + 32, 112, 26}},
        {"the last visible row, reaching below", kSpans[2], viewport(), {530, 8 + 16 * 23, 112, 26}},
        {"a tall row centres the pill", kSpans[1], viewport(1, 40), {530, 8 + 80 + 7, 112, 26}},
        {"centred on the last row of tall cells", kSpans[2], viewport(1, 40), {530, 8 + 40 * 23 + 7, 112, 26}},
        {"scale 2: twice the size, 20 pixels from the edge", kSpans[1], viewport(2),
         {24 + 1280 - 244, 16 + 64, 224, 52}},
        {"a narrow text area is not clamped", kSpans[1], viewport(1, 16, 10), {12 + 80 - 122, 40, 112, 26}},
    };
    for (const Case &c : cases) {
        const PixelRect frame = BlockPillLayout::frame(c.span, c.viewport);
        EXPECT_EQ(frame, c.frame) << c.name << ": " << frame.x << "," << frame.y << " " << frame.width << "x"
                                  << frame.height;
    }
}

class PillModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is installed before the model exists, and TearDown destroys the model before
        // uninstalling the clock, the reverse of this order.
        Clock::install(&m_clock);
        m_model = std::make_unique<BlockPillModel>();
        // Each performed action is stored together with the block id the model passed along with
        // it.
        m_model->perform = [this](Action action, std::uint64_t id) { m_performed.emplace_back(action, id); };
        QObject::connect(m_model.get(), &BlockPillModel::announced,
                         [this](const QString &text) { m_announced.push_back(text); });
    }
    void TearDown() override
    {
        m_model.reset();
        Clock::install(nullptr);
    }

    ManualClock m_clock;
    std::unique_ptr<BlockPillModel> m_model;
    std::vector<std::pair<Action, std::uint64_t>> m_performed;
    std::vector<QString> m_announced;
};

// No changes on the first pass shows the model starts with no block, the fallback tokens and all
// flags false. The second pass counts five changes, not six, because the tokens are assigned the
// same fallback value again.
TEST_F(PillModel, EqualValuesDoNotNotify)
{
    int changes = 0;
    QObject::connect(m_model.get(), &BlockPillModel::changed, [&] { ++changes; });
    const auto assignAll = [&](std::optional<std::uint64_t> id, bool flag) {
        m_model->setBlockID(id);
        m_model->setTokens(ThemeTokens::fallback());
        m_model->setCanCopyCommand(flag);
        m_model->setCanCopyOutput(flag);
        m_model->setCanRerun(flag);
        m_model->setCollapsed(flag);
    };
    assignAll(std::nullopt, false);
    EXPECT_EQ(changes, 0) << "the start values again";
    assignAll(7, true);
    EXPECT_EQ(changes, 5);
    assignAll(7, true);
    EXPECT_EQ(changes, 5) << "a refresh with the same block changes nothing";
}

TEST_F(PillModel, TriggerWithoutABlockDoesNothing)
{
    // Every action is tried, and with no block id set none of them is performed, confirmed or
    // announced.
    for (Action action : BlockPillModel::kActions)
        m_model->trigger(action);
    EXPECT_TRUE(m_performed.empty());
    EXPECT_FALSE(m_model->confirmed());
    EXPECT_TRUE(m_announced.empty());
}

// Timeline: the command copy happens at 0 ms and the output copy at 500 ms. At 1499 ms the mark is
// still shown, and at 1500 ms it is gone, one second after the last copy. The ids show each action
// carries the block id current when it was triggered: 4 for both copies, 9 after the switch.
TEST_F(PillModel, CopiesShowACheckMarkForOneSecondAfterTheLastCopy)
{
    m_model->setBlockID(4);
    m_model->trigger(Action::copyCommand);
    EXPECT_EQ(m_model->confirmed(), Action::copyCommand);
    m_clock.advance(500ms);
    m_model->trigger(Action::copyOutput);
    EXPECT_EQ(m_model->confirmed(), Action::copyOutput) << "the mark moves at once";
    m_model->setBlockID(9); // the mark belongs to the pill, not to the block
    m_clock.advance(999ms);
    EXPECT_EQ(m_model->confirmed(), Action::copyOutput) << "the second copy restarted the second";
    m_clock.advance(1ms);
    EXPECT_FALSE(m_model->confirmed());

    m_model->trigger(Action::rerun);
    m_model->trigger(Action::toggleCollapse);
    EXPECT_FALSE(m_model->confirmed()) << "rerun and hiding confirm nothing";

    const std::vector<std::pair<Action, std::uint64_t>> performed = {
        {Action::copyCommand, 4}, {Action::copyOutput, 4}, {Action::rerun, 9}, {Action::toggleCollapse, 9}};
    EXPECT_EQ(m_performed, performed);
    // Only the two copies are announced.
    EXPECT_EQ(m_announced, (std::vector<QString>{QStringLiteral("Comando copiado"), QStringLiteral("Saída copiada")}));
}

TEST_F(PillModel, ButtonsFollowTheModel)
{
    struct Case {
        const char *name;
        bool command, output, rerun, collapsed;
        std::optional<Action> confirmed;
        // The looks are listed in kActions order: copy command, copy output, rerun, then the
        // collapse toggle.
        std::vector<PillButtonLook> looks;
    };
    const PillButtonLook copyCommand{"doc.on.doc", "Copiar comando", true};
    const PillButtonLook copyOutput{"text.alignleft", "Copiar saída", true};
    const PillButtonLook rerun{"arrow.clockwise", "Reexecutar na pasta atual", true};
    const PillButtonLook hide{"chevron.up", "Ocultar a saída", true};
    const PillButtonLook expand{"chevron.down", "Expandir a saída", true};
    const auto off = [](PillButtonLook look) {
        look.enabled = false;
        return look;
    };
    const auto checked = [](PillButtonLook look) {
        look.symbol = "checkmark";
        return look;
    };
    // The collapse toggle stays enabled even when nothing else is possible, and it swaps
    // chevron.up and Ocultar for chevron.down and Expandir when collapsed. A confirmed copy
    // replaces only the symbol with checkmark; the title and the enabled state stay.
    const Case cases[] = {
        {"everything possible", true, true, true, false, std::nullopt, {copyCommand, copyOutput, rerun, hide}},
        {"a prompt without command or output", false, false, false, false, std::nullopt,
         {off(copyCommand), off(copyOutput), off(rerun), hide}},
        {"collapsed", true, true, false, true, std::nullopt, {copyCommand, copyOutput, off(rerun), expand}},
        {"after copying the output", true, true, true, false, Action::copyOutput,
         {copyCommand, checked(copyOutput), rerun, hide}},
    };
    for (const Case &c : cases) {
        // Each case builds its own model, with the fixture's clock still installed and never
        // advanced, so a check mark from one case cannot carry into the next.
        BlockPillModel model;
        model.setBlockID(1);
        model.setCanCopyCommand(c.command);
        model.setCanCopyOutput(c.output);
        model.setCanRerun(c.rerun);
        model.setCollapsed(c.collapsed);
        if (c.confirmed)
            model.trigger(*c.confirmed);
        BlockPillView view(&model);
        for (std::size_t i = 0; i < BlockPillModel::kActions.size(); ++i) {
            const Action action = BlockPillModel::kActions[i];
            // Each button is checked twice: against the pure pillButtonLook and against the live
            // view button's symbol, tooltip, accessible name and enabled state.
            EXPECT_EQ(pillButtonLook(model, action), c.looks[i]) << c.name << ", button " << i;
            const PillButton *button = view.button(action);
            EXPECT_EQ(button->symbol(), c.looks[i].symbol) << c.name;
            EXPECT_EQ(button->toolTip(), c.looks[i].title) << c.name;
            EXPECT_EQ(button->accessibleName(), c.looks[i].title) << c.name;
            EXPECT_EQ(button->isEnabled(), c.looks[i].enabled) << c.name;
        }
    }
}

TEST_F(PillModel, PillIsACapsuleOfFourButtonsInTheThemeColours)
{
    m_model->setBlockID(2);
    m_model->setCanCopyCommand(true);
    // Only the command copy is made possible, so the copy output button is disabled.
    BlockPillView view(m_model.get());
    EXPECT_EQ(view.size(), QSize(112, 26));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ações do bloco"));

    // A click on a button triggers its action; a disabled one does nothing.
    view.button(Action::copyOutput)->click();
    view.button(Action::copyCommand)->click();
    // The disabled copyOutput click performed nothing, and the copyCommand click performed with
    // block id 2.
    EXPECT_EQ(m_performed, (std::vector<std::pair<Action, std::uint64_t>>{{Action::copyCommand, 2}}));
    EXPECT_EQ(view.button(Action::copyCommand)->symbol(), QStringLiteral("checkmark"));
    // The announcement also becomes the view's accessible description.
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("Comando copiado"));

    const QImage image = view.grab().toImage();
    // The capsule is filled in the surface colour.
    const QColor surface = toQColor(ThemeTokens::fallback().surface);
    // The point (3, 13) is 3 pixels in from the left at the vertical middle of the 26-pixel
    // capsule. Each channel may differ from the surface colour by up to 40.
    const QColor middle = image.pixelColor(3, 13);
    EXPECT_NEAR(middle.red(), surface.red(), 40);
    EXPECT_NEAR(middle.green(), surface.green(), 40);
    EXPECT_NEAR(middle.blue(), surface.blue(), 40);
    // Symbols are drawn: the enabled first button has pixels of the primary text colour.
    const QColor text = toQColor(ThemeTokens::fallback().textPrimary);
    const QRect first = view.button(Action::copyCommand)->geometry();
    bool found = false;
    for (int y = first.top(); y <= first.bottom() && !found; ++y)
        for (int x = first.left(); x <= first.right() && !found; ++x)
        {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts as symbol ink when its summed channel difference from the primary
            // text colour is under 30; the loops stop at the first such pixel.
            found = std::abs(pixel.red() - text.red()) + std::abs(pixel.green() - text.green())
                        + std::abs(pixel.blue() - text.blue())
                    < 30;
        }
    EXPECT_TRUE(found);
}

} // namespace
