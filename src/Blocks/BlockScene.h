#pragma once

#include "Blocks/Block.h"
#include "Blocks/BlockGeometry.h"
#include "Blocks/BlockPalette.h"
#include "Support/Clock.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ovix {

// What the overlay draws for the blocks on screen, as plain values: the overlay
// compares a new scene with the last one and redraws only what changed. All
// rectangles are device pixels from the overlay's top-left corner, y down.

struct BlockSolid {
    PixelRect rect;
    BlockColor color;
    friend bool operator==(const BlockSolid &, const BlockSolid &) = default;
};

struct BlockGutterSpec {
    PixelRect rect;
    BlockColor color;
    bool pulses = false; // animated while the newest block runs
    friend bool operator==(const BlockGutterSpec &, const BlockGutterSpec &) = default;
};

// A chip waiting to be fitted on a command line.
struct BlockChip {
    // Declared in priority order, highest first.
    enum class Kind : std::uint8_t { search, exit, duration, host, directory };
    Kind kind = Kind::search;
    int width = 0; // text width plus the chip's margin
    friend bool operator==(const BlockChip &, const BlockChip &) = default;
};

struct BlockChipSpec {
    BlockChip::Kind kind = BlockChip::Kind::search;
    QString text;
    PixelRect rect; // the text's box
    BlockColor color;
    friend bool operator==(const BlockChipSpec &, const BlockChipSpec &) = default;
};

struct BlockNoteSpec {
    QString text;
    PixelRect rect;
    BlockColor color;
    friend bool operator==(const BlockNoteSpec &, const BlockNoteSpec &) = default;
};

struct BlockCoverSpec {
    PixelRect rect;
    BlockColor color;
    QString text;
    PixelRect textRect;
    BlockColor textColor;
    friend bool operator==(const BlockCoverSpec &, const BlockCoverSpec &) = default;
};

// The drawing of one block.
struct BlockSceneItem {
    std::uint64_t id = 0;
    std::optional<BlockSolid> separator;
    std::optional<BlockSolid> band;
    BlockGutterSpec gutter;
    std::vector<BlockChipSpec> chips; // left to right
    std::optional<BlockNoteSpec> note;
    std::optional<BlockCoverSpec> cover;
    bool hovered = false;
    QString accessibilityLabel;
    PixelRect bounds; // hit tests and accessibility
    friend bool operator==(const BlockSceneItem &, const BlockSceneItem &) = default;
};

using TextWidth = std::function<int(const QString &)>;

// Everything the scene needs besides frames and spans, read from the session
// and the overlay at the start of a pass.
struct BlockSceneContext {
    BlockPalette palette{ThemeTokens::fallback()};
    BlockViewport viewport;
    QHash<std::uint64_t, Block> blocks;
    std::optional<std::uint64_t> lastBlock; // the newest block
    std::optional<std::uint64_t> focused;
    std::optional<std::uint64_t> hovered;
    QSet<std::uint64_t> collapsed;
    std::optional<BlockSearchSummary> search;
    QMap<std::uint64_t, QString> agentNotes;
    bool showsAgentNotes = false;
    QString home; // for shortening folders to "~"
    // Cells in use on an absolute row; 0 for a row the overlay has not measured.
    std::function<int(BufferRow)> usedColumns = [](BufferRow) { return 0; };
    TextWidth textWidth = [](const QString &) { return 0; }; // device pixels in the chip font
    int textHeight = 0;                                        // one line of chip text
};

struct BlockScene {
    std::vector<BlockSceneItem> items; // one per drawn block, top to bottom

    static BlockScene make(const std::vector<BlockFrame> &frames, const QHash<std::uint64_t, BlockSpan> &spans,
                           const BlockSceneContext &context);
    // The chips of a block's command line, left to right.
    static std::vector<BlockChipSpec> chips(const Block &block, const BlockSpan &span, bool failed, bool hovered,
                                            const BlockSceneContext &context);
    // The agent's note, marked and shortened to fit `width`; none when not even
    // one character of it fits.
    static std::optional<QString> fitted(const QString &note, int width, const TextWidth &textWidth);

    friend bool operator==(const BlockScene &, const BlockScene &) = default;
};

namespace BlockChips {

// The chips that fit `width`: lowest priority dropped first, in priority order.
std::vector<BlockChip> fit(std::vector<BlockChip> chips, int width);

} // namespace BlockChips

namespace BlockFormat {

// "2,5 s", "4 min 5 s", "2 h 3 min"; none below one second.
std::optional<QString> duration(Duration duration);
// The folder with the home folder as "~", cut in the middle to `limit` characters.
QString directory(const QString &path, const QString &home, int limit);
// What a screen reader says for a block.
QString accessibilityLabel(const Block &block, int outputRows, bool collapsed);

} // namespace BlockFormat

} // namespace ovix
