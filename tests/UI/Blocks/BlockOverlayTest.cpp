#include "UI/Blocks/BlockOverlayView.h"

#include "UI/Blocks/BlockOverlayAccessibility.h"
#include "UI/Blocks/BlockOverlayFixture.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace ovix;
using namespace ovix::test;

namespace {

using Claim = BlockPointer::Claim;
using Action = BlockPillModel::Action;

// The gutter drawn in three pieces looks as one rounded rectangle would,
// opaque or pulsing, short or as tall as the view, at one or two device
// pixels a point.
TEST(BlockGutterPainting, PiecesLookLikeOneRoundedRectangle)
{
    struct Case {
        int scale;
        int height; // device pixels
        QColor fill;
    };
    for (const Case c : {Case{1, 5, QColor(90, 160, 250)}, Case{1, 300, QColor(90, 160, 250)},
                         Case{1, 300, QColor(90, 160, 250, 100)}, Case{2, 12, QColor(250, 90, 60, 180)},
                         Case{2, 600, QColor(250, 90, 60, 180)}}) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", height " << c.height);
        const QRectF rect(QPointF(6.0 / c.scale, 4.0 / c.scale), QSizeF(6.0 / c.scale, double(c.height) / c.scale));
        const auto draw = [&](const std::function<void(QPainter &)> &paint) {
            QImage image(20, c.height + 12, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(QColor(30, 30, 30));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.fill);
            paint(painter);
            return image;
        };
        const QImage expected = draw([&](QPainter &p) { p.drawRoundedRect(rect, 1.5, 1.5); });
        const QImage pieces = draw([&](QPainter &p) { fillRoundedColumn(p, rect, 1.5, c.scale); });
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QColor a = expected.pixelColor(x, y);
                const QColor b = pieces.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        EXPECT_LE(worst, 1);
        EXPECT_NE(pieces.pixelColor(8, c.height / 2 + 4), QColor(30, 30, 30)) << "the middle is filled";
    }
}

TEST(BlockPointer, ClaimsOnlyThePillAndTheGutterBesideABlock)
{
    // 8 x 16 pixel cells from (12, 8); block 1 on rows 0-3, block 2 on rows 5-9.
    BlockViewport v;
    v.scale = 1;
    v.cellWidth = 8;
    v.cellHeight = 16;
    v.cols = 80;
    v.rows = 24;
    v.originX = 12;
    v.originY = 8;
    const std::vector<BlockSpan> spans = {{1, 0, 1, 3, false}, {2, 5, 6, 9, false}};
    BlockViewport doubled = v;
    doubled.scale = 2;
    doubled.cellWidth = 16;
    doubled.cellHeight = 32;
    doubled.originX = 24;
    doubled.originY = 16;
    const QRectF pill(530, 8, 112, 26);

    struct Case {
        const char *name;
        QPointF point;
        BlockViewport viewport;
        std::optional<QRectF> pill;
        Claim claim;
    };
    const Case cases[] = {
        {"gutter beside the first block", {5, 8 + 16 + 3}, v, pill, Claim::gutter},
        {"gutter's left edge", {0, 8}, v, pill, Claim::gutter},
        {"last gutter pixel", {11.9, 8 + 16 * 9}, v, pill, Claim::gutter},
        {"gutter beside no block", {5, 8 + 16 * 4 + 3}, v, pill, Claim::terminal},
        {"gutter above the text", {5, 7}, v, pill, Claim::terminal},
        {"gutter below the last row", {5, 8 + 16 * 24}, v, pill, Claim::terminal},
        {"first text column", {12, 8 + 16 + 3}, v, pill, Claim::terminal},
        {"text of a block", {100, 30}, v, pill, Claim::terminal},
        {"over the visible pill", {600, 20}, v, pill, Claim::pill},
        {"where a hidden pill would be", {600, 20}, v, std::nullopt, Claim::terminal},
        {"scale 2, gutter in points", {11.9, 8 + 16 * 5}, doubled, std::nullopt, Claim::gutter},
        {"scale 2, first text column", {12, 8 + 16 * 5}, doubled, std::nullopt, Claim::terminal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlockPointer::claim(c.point, c.pill, c.viewport, spans), c.claim) << c.name;
    EXPECT_EQ(BlockPointer::gutterBlock({5, 8 + 16 * 7}, v, spans), 2u);
}

class OverlayOverShell : public OverlayOverSession, public ::testing::WithParamInterface<const char *>
{
};

bool differs(const QImage &a, const QImage &b, QPoint at) { return a.pixel(at) != b.pixel(at); }

// Distinct colours within a rectangle of an image (scale 1: pixels are points).
int colours(const QImage &image, const PixelRect &rect)
{
    QSet<QRgb> seen;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            seen.insert(image.pixel(x, y));
    }
    return int(seen.size());
}

// The gutter bar of a block runs 4 to 7 points from the left, from the top of
// its first visible row to the bottom of its last; its header band covers the
// command row across the text. Checked in pixels, before and after scrolling.
TEST_P(OverlayOverShell, DrawsEachBlockWhereItsRowsAre)
{
    open(GetParam());
    const std::uint64_t id = runBlock(QStringLiteral("printf 'one\\ntwo\\nthree\\n'"));
    ASSERT_NE(id, 0u);
    const auto checkDrawing = [&](const char *when) {
        const std::optional<BlockSpan> s = span(id);
        ASSERT_TRUE(s) << when;
        const BufferRow first = std::max(s->firstRow, topRow());
        const int top = rowY(first);
        const int bottom = rowY(s->lastRow + 1);
        const BlockSceneItem *drawn = item(id);
        ASSERT_NE(drawn, nullptr) << when;
        EXPECT_EQ(drawn->gutter.rect, (PixelRect{4, top, 3, bottom - top})) << when;

        const auto [with, without] = grabWithAndWithout();
        const int middle = (top + bottom) / 2;
        for (const int y : {top, middle, bottom - 1})
            EXPECT_TRUE(differs(with, without, {5, y})) << when << ": gutter at " << y;
        EXPECT_FALSE(differs(with, without, {2, middle})) << when << ": left of the gutter";
        EXPECT_FALSE(differs(with, without, {9, middle})) << when << ": right of the gutter";
        if (top > kTextOrigin.y()) {
            EXPECT_FALSE(differs(with, without, {5, top - 1})) << when << ": above the block";
        }
        if (s->outputRow - 1 >= first) {
            const int commandY = rowY(s->outputRow - 1) + cell().height() / 2;
            EXPECT_TRUE(differs(with, without, {kTextOrigin.x() + 2, commandY})) << when << ": header band";
            EXPECT_TRUE(differs(with, without, {kWidth / 2, commandY})) << when << ": header band";
        }
        EXPECT_FALSE(differs(with, without, {kWidth - 6, middle})) << when << ": right of the text";
        // The chips are drawn on the command row after the command, where
        // the terminal shows nothing.
        if (s->outputRow - 1 >= first) {
            EXPECT_FALSE(drawn->chips.empty()) << when;
            for (const BlockChipSpec &chip : drawn->chips) {
                EXPECT_EQ(colours(without, chip.rect), 1) << when << ": under " << chip.text.toStdString();
                EXPECT_GT(colours(with, chip.rect), 1) << when << ": " << chip.text.toStdString();
            }
        }
    };
    checkDrawing("at the bottom");

    // Push it up and out of sight, then scroll back to it.
    ASSERT_NE(runBlock(QStringLiteral("seq 1 60")), 0u);
    ASSERT_TRUE(span(id));
    EXPECT_LT(span(id)->lastRow, topRow()) << "scrolled away";
    EXPECT_EQ(item(id), nullptr);
    view()->scrollToLine(std::uint64_t(span(id)->firstRow) + 1);
    ASSERT_NE(item(id), nullptr) << "a scroll redraws at once";
    EXPECT_EQ(topRow(), span(id)->firstRow + 1);
    checkDrawing("scrolled, first row above the top");
}

// Erasing the screen and the history (`clear`) erases the blocks drawn
// there: no band, chip or gutter stays on the empty screen or comes back
// over later output. A full-screen program shows none of them; after it,
// every block drawn is drawn on its own rows.
TEST_P(OverlayOverShell, ClearAndFullScreenProgramsLeaveNoBlockBehind)
{
    open(GetParam());
    const std::uint64_t first = runBlock(QStringLiteral("printf 'one\\ntwo\\n'"));
    const std::uint64_t second = runBlock(QStringLiteral("echo three"));
    ASSERT_NE(second, 0u);
    ASSERT_NE(item(first), nullptr);

    const auto drawnIDs = [&] {
        std::vector<std::uint64_t> ids;
        for (const BlockSceneItem &i : m_overlay->scene().items)
            ids.push_back(i.id);
        return ids;
    };
    const auto expectNothingDrawn = [&](const char *when) {
        EXPECT_EQ(drawnIDs(), std::vector<std::uint64_t>{}) << when;
        const auto [with, without] = grabWithAndWithout();
        EXPECT_EQ(with, without) << when;
    };
    // Every drawn block lies on its own rows.
    const auto expectOnTheirRows = [&](const char *when) {
        for (const BlockSceneItem &drawn : m_overlay->scene().items) {
            const std::optional<BlockSpan> s = span(drawn.id);
            ASSERT_TRUE(s) << when << ": block " << drawn.id << " has no rows";
            const int top = rowY(std::max(s->firstRow, topRow()));
            EXPECT_EQ(drawn.gutter.rect.y, top) << when << ": block " << drawn.id;
        }
    };

    const std::size_t before = m_records.size();
    ASSERT_TRUE(m_session->submit(QStringLiteral("clear")));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));
    ASSERT_TRUE(settle());
    expectNothingDrawn("after clear");
    for (const Block &block : m_session->blocks())
        EXPECT_TRUE(block.id != first && block.id != second) << "pruned with their marks";

    const std::uint64_t counted = runBlock(QStringLiteral("seq 1 60"));
    ASSERT_NE(counted, 0u);
    view()->scrollToLine(0);
    ASSERT_TRUE(settle());
    expectOnTheirRows("scrolled to the top after clear");
    for (const std::uint64_t id : drawnIDs())
        EXPECT_TRUE(id != first && id != second);
    view()->scrollToBottom();

    // top (procps) draws on the normal screen here and erases it first.
    const BlockMarkSet shown = m_session->blockSnapshot().marks;
    const BufferRow topScreen = shown.lastHeldRow() - shown.rows + 1;
    ASSERT_TRUE(m_session->submit(QStringLiteral("top -d 60")));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return viewText(*m_session).contains(QStringLiteral("PID"));
    }, kShellTimeoutMs)) << viewText(*m_session).toStdString();
    QCoreApplication::processEvents();
    m_overlay->runPass();
    expectNothingDrawn("over top");
    m_session->sendComposerControl('q');
    ASSERT_TRUE(waitForPrompt(*m_session));
    ASSERT_TRUE(settle());
    expectOnTheirRows("after top");
    ASSERT_TRUE(span(counted));
    // The Return that started top scrolled one line: its screen began a row lower.
    EXPECT_LE(span(counted)->lastRow, topScreen) << "the block before ends where top erased the screen";
}

INSTANTIATE_TEST_SUITE_P(Shells, OverlayOverShell, ::testing::Values("bash", "zsh"));

class OverlayOverBash : public OverlayOverSession
{
protected:
    void SetUp() override
    {
        OverlayOverSession::SetUp();
        open("bash");
    }
};

// Hovering a block shows its pill at the place the layout gives; the pill's
// four buttons act on the session; the gutter selects; every other point
// stays the terminal's.
TEST_F(OverlayOverBash, PointerShowsThePillAndTheGutterSelects)
{
    QString rerun;
    m_session->blockRerunAvailable = [] { return true; };
    m_session->blockRerun = [&rerun](const QString &command) { rerun = command; };
    const QString command = QStringLiteral("printf 'one\\ntwo\\n'");
    const std::uint64_t id = runBlock(command);
    ASSERT_NE(id, 0u);
    const BlockSpan s = *span(id);
    const QPoint onOutput(200, rowY(s.outputRow) + cell().height() / 2);
    const QPoint inGutter(5, onOutput.y());

    EXPECT_TRUE(isTerminal(deliver(QEvent::MouseMove, onOutput))) << "the overlay lets the pointer through";
    ASSERT_TRUE(waitUntil([&] { return m_overlay->hoveredBlock() == id && item(id)->hovered; }));
    BlockPillView *pill = m_overlay->pillView();
    ASSERT_TRUE(pill->isVisible());
    const PixelRect expected = BlockPillLayout::frame(s, *m_overlay->currentViewport());
    EXPECT_EQ(pill->geometry(), QRect(expected.x, expected.y, expected.width, expected.height));
    EXPECT_EQ(pill->geometry().right() + 1, kTextOrigin.x() + m_session->blockSnapshot().marks.cols * cell().width() - 10);
    EXPECT_EQ(m_overlay->pillModel().blockID(), id);
    EXPECT_TRUE(m_overlay->pillModel().canCopyCommand());
    EXPECT_TRUE(m_overlay->pillModel().canCopyOutput());
    EXPECT_TRUE(m_overlay->pillModel().canRerun());
    EXPECT_TRUE(isTerminal(m_host->childAt(pill->geometry().center()))) << "until the pointer comes to the pill";

    // On the pill, the pill takes the pointer and keeps the hover.
    deliver(QEvent::MouseMove, pill->geometry().center());
    QWidget *onPill = m_host->childAt(pill->geometry().center());
    EXPECT_TRUE(onPill == pill || pill->isAncestorOf(onPill));
    EXPECT_EQ(m_overlay->hoveredBlock(), id);

    pill->button(Action::copyCommand)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    pill->button(Action::copyOutput)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(pill->button(Action::copyOutput)->symbol(), QStringLiteral("checkmark"));
    pill->button(Action::rerun)->click();
    EXPECT_EQ(rerun, command);
    click(pill->button(Action::toggleCollapse)->geometry().center() + pill->pos());
    EXPECT_TRUE(m_session->collapsedBlockIDs().contains(id));
    ASSERT_TRUE(waitUntil([&] { return item(id)->cover.has_value(); }));
    EXPECT_EQ(item(id)->cover->text, QStringLiteral("▸ 2 linhas ocultas"));
    EXPECT_EQ(pill->button(Action::toggleCollapse)->symbol(), QStringLiteral("chevron.down"));
    pill->button(Action::toggleCollapse)->click();
    ASSERT_TRUE(waitUntil([&] { return !item(id)->cover.has_value(); }));

    // Right of the text the hover ends.
    deliver(QEvent::MouseMove, {kWidth - 4, onOutput.y()});
    EXPECT_FALSE(m_overlay->hoveredBlock());
    EXPECT_FALSE(pill->isVisible());

    // The gutter: Alt selects the output, a plain click the whole block.
    EXPECT_EQ(deliver(QEvent::MouseMove, inGutter), m_host.get()) << "the gutter lies outside the terminal view";
    EXPECT_EQ(m_host->childAt(inGutter), m_overlay) << "beside a block the overlay takes the click";
    EXPECT_EQ(click(inGutter, Qt::AltModifier), m_overlay);
    EXPECT_EQ(m_session->focusedBlockID(), id);
    EXPECT_EQ(view()->selectedText(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(item(id)->band.has_value());
    EXPECT_EQ(item(id)->band->color, m_overlay->palette().focusedBand) << "redrawn at once";
    click(inGutter);
    EXPECT_TRUE(view()->selectedText().contains(command)) << view()->selectedText().toStdString();
    EXPECT_TRUE(view()->selectedText().endsWith(QStringLiteral("one\ntwo")));

    // A click in the text goes to the terminal, which drops the selection.
    deliver(QEvent::MouseMove, onOutput);
    EXPECT_TRUE(isTerminal(click(onOutput)));
    EXPECT_FALSE(view()->hasSelection());

    // Leaving the overlay hides the pill.
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible(); }));
    QMouseEvent away(QEvent::MouseMove, QPointF(-5, -5), QPointF(-5, -5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_host.get(), &away);
    EXPECT_FALSE(pill->isVisible());
    EXPECT_FALSE(m_overlay->hoveredBlock());
}

// With a program reading the mouse, hovering shows no pill, but the gutter
// still selects; a wheel turn anywhere over the text scrolls the terminal.
TEST_F(OverlayOverBash, MouseReportingKeepsThePointerForTheProgram)
{
    const std::uint64_t id = runBlock(QStringLiteral("seq 1 40"));
    ASSERT_NE(id, 0u);
    ASSERT_NE(runBlock(QStringLiteral("printf '\\033[?1000h'")), 0u);
    view()->scrollToLine(std::uint64_t(span(id)->outputRow));
    const QPoint onOutput(200, rowY(span(id)->outputRow) + 2);
    deliver(QEvent::MouseMove, onOutput);
    EXPECT_FALSE(m_overlay->hoveredBlock());
    EXPECT_FALSE(m_overlay->pillView()->isVisible());

    deliver(QEvent::MouseMove, {5, onOutput.y()});
    EXPECT_EQ(click({5, onOutput.y()}), m_overlay);
    EXPECT_EQ(m_session->focusedBlockID(), id);
    EXPECT_TRUE(view()->selectedText().contains(QStringLiteral("seq 1 40\n1\n2\n")));

    ASSERT_NE(runBlock(QStringLiteral("printf '\\033[?1000l'")), 0u);
    view()->scrollToLine(std::uint64_t(span(id)->outputRow));
    const BufferRow before = topRow();
    // A new row brings a new hover decision.
    deliver(QEvent::MouseMove, onOutput + QPoint(0, cell().height()));
    ASSERT_TRUE(waitUntil([&] { return m_overlay->pillView()->isVisible(); }));
    deliver(QEvent::MouseMove, m_overlay->pillView()->geometry().center());
    QWidget *target = m_host->childAt(m_overlay->pillView()->geometry().center());
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(isTerminal(target));
    EXPECT_TRUE(target == m_overlay || m_overlay->isAncestorOf(target));
    // A real wheel event climbs from the pill to the overlay (a synthetic one
    // would stop at the pill), so it is given to the overlay here.
    QWheelEvent wheel(QPointF(m_overlay->pillView()->geometry().center()), QPointF(), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_overlay, &wheel);
    EXPECT_GT(topRow(), before) << "a wheel turn over the pill scrolls the terminal";

    // Scrolled under the resting pointer, the hover follows to whatever block
    // now lies at its height.
    const std::vector<BlockSpan> spans = m_session->blockSnapshot().spans;
    const auto next = std::find_if(spans.begin(), spans.end(), [id](const BlockSpan &s) { return s.id > id; });
    ASSERT_NE(next, spans.end());
    const int rows = m_session->blockSnapshot().marks.rows;
    view()->scrollToLine(std::uint64_t(next->firstRow - rows));
    deliver(QEvent::MouseMove, {200, kTextOrigin.y() + (rows - 1) * cell().height() + 2});
    EXPECT_EQ(m_overlay->hoveredBlock(), id) << "the last row of the output";
    view()->scrollToLine(std::uint64_t(next->firstRow - rows + 1));
    ASSERT_EQ(topRow() + rows - 1, next->firstRow);
    EXPECT_EQ(m_overlay->hoveredBlock(), next->id);
    ASSERT_TRUE(waitUntil([&] { return m_overlay->pillModel().blockID() == next->id; }));
}

// One accessibility element per drawn block, labelled by the scene, with the
// block's actions; an action after the session's end answers false.
TEST_F(OverlayOverBash, AccessibilityElementsCarryTheBlocksActions)
{
    const std::uint64_t id = runBlock(QStringLiteral("echo acessível"));
    ASSERT_NE(id, 0u);
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(m_overlay);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Blocos de comando"));
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    ASSERT_EQ(group->childCount(), int(m_overlay->scene().items.size()));

    const std::vector<BlockSceneItem> &items = m_overlay->scene().items;
    const auto at = std::find_if(items.begin(), items.end(), [id](const BlockSceneItem &i) { return i.id == id; });
    QAccessibleInterface *element = group->child(int(at - items.begin()));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), at->accessibilityLabel);
    EXPECT_EQ(element->parent(), group);
    EXPECT_EQ(element->rect().topLeft(), m_overlay->mapToGlobal(QPoint(4, at->bounds.y)));
    QAccessibleActionInterface *actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{"Copiar comando", "Copiar saída", "Ocultar a saída", "Selecionar bloco",
                           "Buscar neste bloco"}));

    // A block without output rows offers no output to copy.
    const std::uint64_t quiet = runBlock(QStringLiteral("true"));
    ASSERT_NE(m_overlay->accessibilityElement(quiet), nullptr);
    // Once the next prompt's mark has closed the block (a frame later at most).
    const QStringList quietActions{"Copiar comando", "Ocultar a saída", "Selecionar bloco", "Buscar neste bloco"};
    EXPECT_TRUE(waitUntil([&] { return m_overlay->accessibilityElement(quiet)->actionNames() == quietActions; }))
        << m_overlay->accessibilityElement(quiet)->actionNames().join(u',').toStdString();

    actions->doAction(QStringLiteral("Ocultar a saída"));
    EXPECT_TRUE(m_session->collapsedBlockIDs().contains(id));
    ASSERT_TRUE(waitUntil([&] { return element->actionInterface()->actionNames().contains("Expandir a saída"); }));
    auto *own = static_cast<BlockAccessibleElement *>(element);
    EXPECT_TRUE(own->perform(QStringLiteral("Copiar comando")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("echo acessível"));
    EXPECT_TRUE(own->perform(QStringLiteral("Selecionar bloco")));
    EXPECT_EQ(m_session->focusedBlockID(), id);

    // Blocks switched off: every element goes with its drawing.
    m_session->applyBlocks(false);
    EXPECT_TRUE(m_overlay->isHidden());
    EXPECT_TRUE(m_overlay->scene().items.empty());
    EXPECT_EQ(m_overlay->accessibilityElement(id), nullptr);
    EXPECT_EQ(group->childCount(), 0);
    m_session->applyBlocks(true);

    // The tracker starts again at the next prompt.
    ASSERT_TRUE(run(*m_session, QStringLiteral("true")));
    const std::uint64_t again = runBlock(QStringLiteral("echo de novo"));
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(m_overlay->isVisible());
    BlockAccessibleElement *survivor = m_overlay->accessibilityElement(again);
    ASSERT_NE(survivor, nullptr);
    m_session.reset();
    EXPECT_FALSE(survivor->perform(QStringLiteral("Selecionar bloco"))) << "the session has ended";
}

// Blocks switched off and on again come back with their frames as they were,
// and a command run while they were off has its block too.
TEST_F(OverlayOverBash, BlocksSwitchedOffAndOnComeBackAsTheyWere)
{
    const std::uint64_t first = runBlock(QStringLiteral("echo primeiro"));
    const std::uint64_t second = runBlock(QStringLiteral("false"));
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(settle());
    const std::vector<BlockSceneItem> shown = m_overlay->scene().items;
    const auto [framed, bare] = grabWithAndWithout();
    ASSERT_NE(framed, bare) << "the frames show";

    m_session->applyBlocks(false);
    m_overlay->runPass();
    EXPECT_TRUE(m_overlay->isHidden());
    EXPECT_TRUE(m_overlay->scene().items.empty());
    EXPECT_TRUE(m_session->blocks().isEmpty());
    EXPECT_EQ(m_host->grab().toImage(), bare) << "no frame while off";

    m_session->applyBlocks(true);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(m_overlay->isVisible());
    EXPECT_EQ(m_overlay->scene().items, shown);
    EXPECT_EQ(m_host->grab().toImage(), framed) << "the frames are back as they were";

    // A command run while off is followed all the same.
    m_session->applyBlocks(false);
    ASSERT_TRUE(run(*m_session, QStringLiteral("echo durante")));
    m_session->applyBlocks(true);
    ASSERT_TRUE(settle());
    const QList<Block> blocks = m_session->blocks();
    ASSERT_GE(blocks.size(), 3);
    EXPECT_EQ(blocks[0].id, first);
    EXPECT_EQ(blocks[1].id, second);
    EXPECT_EQ(blocks[1].exitStatus(), 1);
    const auto during = std::find_if(blocks.begin(), blocks.end(), [](const Block &b) {
        return b.command == QStringLiteral("echo durante");
    });
    ASSERT_NE(during, blocks.end());
    EXPECT_TRUE(during->isFinished());
    EXPECT_NE(item(during->id), nullptr);
    EXPECT_NE(item(first), nullptr);
}

// Triggers pile up into one pass, a pass with nothing new stops early, and
// the running block's gutter pulses unless motion is reduced.
TEST_F(OverlayOverBash, PassesCoalesceAndRedrawOnlyOnChange)
{
    ASSERT_NE(runBlock(QStringLiteral("true")), 0u);
    ASSERT_TRUE(settle());
    const std::uint64_t settled = m_overlay->drawnPasses();
    const std::uint64_t reads = m_overlay->markReads();
    m_overlay->runPass();
    EXPECT_EQ(m_overlay->drawnPasses(), settled) << "nothing changed";

    Theme light = Theme::fallback();
    light.id = QStringLiteral("light");
    light.appearance = Theme::Appearance::light;
    light.background = ThemeColor(250, 250, 250);
    light.foreground = ThemeColor(30, 30, 30);
    m_overlay->applyTheme(light, ThemeTokens(light));
    for (int i = 0; i < 5; ++i)
        m_overlay->setNeedsPass();
    ASSERT_TRUE(waitUntil([&] { return m_overlay->drawnPasses() > settled; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_overlay->drawnPasses(), settled + 1) << "six triggers, one pass";
    EXPECT_EQ(m_overlay->markReads(), reads) << "the marks did not change";
    EXPECT_EQ(m_overlay->pillModel().tokens(), ThemeTokens(light));

    // A running command pulses; reduced motion stops it at the next pass.
    ASSERT_TRUE(m_session->submit(QStringLiteral("read linha")));
    const auto running = [&]() -> std::optional<std::uint64_t> {
        const Block &last = m_session->blocks().back();
        return last.isRunning() ? std::optional(last.id) : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return running() && m_overlay->isPulsing(*running()); }));
    const std::uint64_t id = *running();
    m_overlay->reduceMotion = [] { return true; };
    m_overlay->setNeedsPass();
    ASSERT_TRUE(waitUntil([&] { return !m_overlay->isPulsing(id); }));
    EXPECT_EQ(m_overlay->pulseOpacity(), 1.0);

    const std::size_t before = m_records.size();
    ASSERT_TRUE(m_session->sendLine(QStringLiteral("fim")));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));

    // An overlay whose parent does not hold the terminal view finds no
    // placement: its passes draw nothing and show nothing.
    QWidget elsewhere;
    auto *stray = new BlockOverlayView(m_session.get(), nullptr, &elsewhere);
    stray->runPass();
    EXPECT_FALSE(stray->lastPlacement());
    EXPECT_TRUE(stray->scene().items.empty());
}

} // namespace
