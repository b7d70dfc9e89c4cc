// Folding a block's output takes its rows out of the view: one row stays
// for the cover, what follows moves up at once, the scroll range shrinks
// with it, and find sees only the text that is shown.
#include "UI/Blocks/BlockOverlayFixture.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>

using namespace ovix;
using namespace ovix::test;

namespace {

using Action = BlockPillModel::Action;

class FoldOverShell : public OverlayOverSession, public ::testing::WithParamInterface<const char *>
{
protected:
    engine::ViewLayout layout() const { return view()->viewLayout(); }

    // The host's y of the view row that shows a buffer row; none off view.
    std::optional<int> shownY(BufferRow row) const
    {
        const std::optional<int> viewRow = layout().rowOf(std::uint64_t(row));
        if (!viewRow)
            return std::nullopt;
        return kTextOrigin.y() + *viewRow * cell().height();
    }

    // The scroll bar's range, as the view's next frame shows it.
    int scrollMaximum()
    {
        m_clock.advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
        return view()->findChild<QScrollBar *>()->maximum();
    }

    // Folds or unfolds a block, with no output in between, and waits for the
    // overlay to draw it so.
    void toggle(std::uint64_t id)
    {
        const bool folding = !m_session->collapsedBlockIDs().contains(id);
        m_session->toggleCollapse(id);
        ASSERT_TRUE(waitUntil([&] {
            const BlockSceneItem *drawn = item(id);
            return drawn ? drawn->cover.has_value() == folding : !folding;
        }));
    }

    // The number of colours the terminal and the overlay show on one view row.
    int coloursOnRow(int y)
    {
        const QImage shown = m_host->grab().toImage();
        QSet<QRgb> seen;
        for (int x = kTextOrigin.x(); x < kWidth - 24; ++x) {
            for (int dy = 0; dy < cell().height(); ++dy)
                seen.insert(shown.pixel(x, y + dy));
        }
        return int(seen.size());
    }
};

// A long output whose start has left the history, folded from its pill:
// every row of it still held shares the cover's row, the next block is drawn
// right below the cover and the scroll range loses the folded rows, without
// waiting for new output. The pill stays under the pointer, and its button
// unfolds all as it was.
TEST_P(FoldOverShell, FoldingALongOutputBringsTheNextBlockUnderItsCover)
{
    open(GetParam());
    const std::uint64_t counted = runBlock(QStringLiteral("seq 1 100000"));
    const std::uint64_t next = runBlock(QStringLiteral("echo next"));
    ASSERT_NE(counted, 0u);
    ASSERT_NE(next, 0u);
    const BlockSpan output = *span(counted);
    const BlockSpan following = *span(next);
    const std::optional<int> nextY = shownY(following.firstRow);
    ASSERT_TRUE(nextY);
    const int unfoldedRange = scrollMaximum();
    ASSERT_GT(unfoldedRange, 0);

    deliver(QEvent::MouseMove, {200, *shownY(output.lastRow) + cell().height() / 2});
    BlockPillView *pill = m_overlay->pillView();
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible() && m_overlay->pillModel().blockID() == counted; }));
    const QPoint onButton = pill->button(Action::toggleCollapse)->geometry().center() + pill->pos();
    deliver(QEvent::MouseMove, onButton);
    click(onButton);
    ASSERT_TRUE(waitUntil([&] { return item(counted) && item(counted)->cover; }));
    const BlockSceneItem *folded = item(counted);
    ASSERT_NE(folded, nullptr);
    ASSERT_TRUE(folded->cover);
    const PixelRect cover = folded->cover->rect;
    EXPECT_EQ(cover.height, cell().height()) << "one row for all of the output";
    EXPECT_EQ(folded->cover->text,
              QStringLiteral("▸ %1 linhas ocultas").arg(output.lastRow - output.outputRow + 1));
    const int belowCover = cover.y + cover.height;
    ASSERT_NE(item(next), nullptr);
    EXPECT_EQ(item(next)->gutter.rect.y, belowCover) << "the next block sits right below the cover";
    EXPECT_EQ(shownY(following.firstRow), belowCover);
    EXPECT_GT(coloursOnRow(belowCover), 2) << "its command is shown there, not a blank row";
    EXPECT_EQ(scrollMaximum(), std::max(0, unfoldedRange - int(output.lastRow - output.outputRow)));
    EXPECT_TRUE(pill->isVisible()) << "the pill stays under the pointer";
    EXPECT_EQ(pill->button(Action::toggleCollapse)->symbol(), QStringLiteral("chevron.down"));

    click(onButton);
    ASSERT_TRUE(waitUntil([&] { return item(counted) && !item(counted)->cover; }));
    EXPECT_EQ(shownY(following.firstRow), nextY) << "unfolded, it goes back where it was";
    EXPECT_EQ(scrollMaximum(), unfoldedRange);
}

// Scrolled back to a block, folding it keeps its command on the top row and
// brings the blocks after it up below its cover; the rows above stay put.
TEST_P(FoldOverShell, FoldingWhileScrolledBackKeepsTheTopRow)
{
    open(GetParam());
    const std::uint64_t counted = runBlock(QStringLiteral("seq 1 300"));
    const std::uint64_t next = runBlock(QStringLiteral("echo next"));
    ASSERT_NE(runBlock(QStringLiteral("seq 1 100")), 0u);
    ASSERT_NE(counted, 0u);
    ASSERT_NE(next, 0u);
    const BlockSpan output = *span(counted);
    const BlockSpan following = *span(next);
    ASSERT_LT(output.firstRow, output.outputRow) << "the command row is the block's own";
    view()->scrollToLine(std::uint64_t(output.firstRow));
    ASSERT_EQ(layout().topLine(), std::uint64_t(output.firstRow));
    const int unfoldedRange = scrollMaximum();

    toggle(counted);
    EXPECT_EQ(layout().topLine(), std::uint64_t(output.firstRow)) << "the top row stays";
    const BlockSceneItem *folded = item(counted);
    ASSERT_NE(folded, nullptr);
    ASSERT_TRUE(folded->cover);
    EXPECT_EQ(folded->cover->rect.y, shownY(output.outputRow)) << "under the command row";
    EXPECT_EQ(folded->cover->rect.height, cell().height());
    const int belowCover = folded->cover->rect.y + folded->cover->rect.height;
    EXPECT_EQ(shownY(following.firstRow), belowCover);
    ASSERT_NE(item(next), nullptr);
    EXPECT_EQ(item(next)->gutter.rect.y, belowCover);
    EXPECT_GT(coloursOnRow(belowCover), 2);
    EXPECT_EQ(scrollMaximum(), unfoldedRange - int(output.lastRow - output.outputRow));

    // Scrolling passes the whole fold in one row.
    view()->scrollByLines(int(output.outputRow - output.firstRow));
    EXPECT_EQ(layout().topLine(), std::uint64_t(output.outputRow)) << "the cover's row";
    view()->scrollByLines(1);
    EXPECT_EQ(layout().topLine(), std::uint64_t(following.firstRow));
}

// `clear` erases the screen and the history: folded blocks erased with them
// leave no cover, no buttons and no fold behind, however long their output
// was, while the command that cleared still runs and after it.
TEST_P(FoldOverShell, ClearLeavesNoCoverBehind)
{
    open(GetParam());
    const std::uint64_t counted = runBlock(QStringLiteral("seq 1 100000"));
    const std::uint64_t shortOne = runBlock(QStringLiteral("printf 'one\\ntwo\\n'"));
    ASSERT_NE(counted, 0u);
    ASSERT_NE(shortOne, 0u);
    toggle(shortOne);
    toggle(counted);
    // The pointer rests on the top row, where the pill of a block there shows.
    deliver(QEvent::MouseMove, {200, kTextOrigin.y() + cell().height() / 2});

    const auto expectNothingFolded = [&](const char *when) {
        for (const BlockSceneItem &drawn : m_overlay->scene().items)
            EXPECT_FALSE(drawn.cover) << when << ": block " << drawn.id << " is drawn folded";
        EXPECT_TRUE(layout().folds().empty()) << when;
        EXPECT_FALSE(m_overlay->pillView()->isVisible()) << when;
        const auto [with, without] = grabWithAndWithout();
        EXPECT_EQ(with, without) << when << ": something is drawn over the empty screen";
    };
    const std::size_t before = m_records.size();
    ASSERT_TRUE(m_session->submit(QStringLiteral("clear; read -r line")));
    ASSERT_TRUE(waitUntil([&] { return !viewText(*m_session).contains(QStringLiteral("100000")); }, kShellTimeoutMs));
    // Every pass the erased screen asks for has been drawn.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        m_overlay->runPass();
        const std::uint64_t passes = m_overlay->drawnPasses();
        m_overlay->runPass();
        return m_overlay->drawnPasses() == passes;
    }));
    expectNothingFolded("while the command that cleared runs");

    ASSERT_TRUE(m_session->sendLine(QStringLiteral("fim")));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));
    ASSERT_TRUE(settle());
    expectNothingFolded("at the next prompt");
}

INSTANTIATE_TEST_SUITE_P(Shells, FoldOverShell, ::testing::Values("bash", "zsh"));

class FoldOverBash : public FoldOverShell
{
protected:
    void SetUp() override
    {
        FoldOverShell::SetUp();
        open("bash");
    }
};

// Find counts only what is shown: matches in a folded output are neither
// counted nor stepped on, every "N de M" shows its match highlighted, and
// unfolding counts them again.
TEST_F(FoldOverBash, FindNeitherCountsNorStopsInsideAFold)
{
    // The commands do not hold the word; their outputs do.
    const std::uint64_t hidden = runBlock(QStringLiteral("printf 'al%s\\n' vo1 vo2 vo3"));
    ASSERT_NE(runBlock(QStringLiteral("printf 'al%s\\n' vo4 vo5")), 0u);
    ASSERT_NE(hidden, 0u);
    int index = -1;
    int total = -1;
    view()->setFindSummaryCallback([&](const QString &, int i, int t) {
        index = i;
        total = t;
    });
    view()->findText(QStringLiteral("alvo"));
    ASSERT_EQ(view()->findMatchCount(), 5);

    toggle(hidden);
    EXPECT_EQ(total, 2) << "counted again at the fold";
    EXPECT_EQ(view()->findMatchCount(), 2);
    const engine::FindColors colours;
    for (int step = 0; step < 4; ++step) {
        view()->findNext();
        EXPECT_EQ(total, 2);
        ASSERT_GE(index, 1);
        // The current match is painted where it is shown.
        const QImage shown = m_host->grab().toImage();
        bool highlighted = false;
        for (int y = 0; y < shown.height() && !highlighted; ++y) {
            for (int x = 0; x < shown.width() && !highlighted; ++x)
                highlighted = shown.pixelColor(x, y) == colours.currentMatch;
        }
        EXPECT_TRUE(highlighted) << index << " de " << total;
    }

    toggle(hidden);
    EXPECT_EQ(total, 5) << "unfolded, its matches count again";
    view()->findNext();
    EXPECT_EQ(view()->findMatchCount(), 5);
}

} // namespace
