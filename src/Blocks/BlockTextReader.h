#pragma once

#include "Blocks/Block.h"
#include "Blocks/BlockGeometry.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ovix {

namespace engine {
class Emulator;
class ScreenReader;
} // namespace engine

// Reads of the engine's buffer for the block subsystem. The functions over a
// ScreenReader run inside the caller's `Emulator::read`, so marks, rows and
// text come from one state of the buffer; those over an Emulator take the
// lock themselves for one short read.
namespace BlockReads {

// The buffer's numbers and semantic marks, with their digest as revision.
BlockMarkScan scan(const engine::ScreenReader &reader);
// The numbers only (no marks, revision 0): the cheap probe of every pass.
BlockMarkScan numbers(const engine::ScreenReader &reader);

BlockMarkSet readBlockMarks(const engine::Emulator &emulator);
BlockMarkScan readBlockNumbers(const engine::Emulator &emulator);
// Used width in cells of each given row, 0 for a row no longer held.
std::unordered_map<BufferRow, int> trimmedLengths(const engine::Emulator &emulator,
                                                  const std::vector<BufferRow> &rows);

} // namespace BlockReads

namespace BlockText {

enum class Extent : std::uint8_t { wholeBlock, outputOnly };

// Rows split at line feeds, trailing spaces and tabs dropped from each, and
// trailing empty rows dropped.
QString cleaned(const QString &text);

// Where a block's output starts among the held rows.
struct Position {
    BufferRow row = 0;
    int column = 0;
    friend bool operator==(const Position &, const Position &) = default;
};
// The first held output row, from the output mark's column while that row
// is the mark's own: once the mark's row has left the buffer, or the span
// has no such mark, the row is output from its start. Copy and selection
// both start here.
Position outputStart(const BlockSpan &span, const BlockMarkSet &marks, std::uint64_t id);

// The whole block, prompt line included.
Excerpt whole(const BlockSpan &span, const BlockMarkSet &marks, const engine::ScreenReader &terminal,
              Rows rows = Rows::asShown);
// The output only, from the output mark's column.
Excerpt output(const BlockSpan &span, const BlockMarkSet &marks, std::uint64_t id,
               const engine::ScreenReader &terminal, Rows rows = Rows::asShown);

// The text of block `id` among `blocks`, read in one locked call; none when
// the block has no span or the alternate screen is shown.
std::optional<Excerpt> read(const engine::Emulator &emulator, const QList<Block> &blocks, std::uint64_t id,
                            Extent extent, Rows rows = Rows::asShown);

} // namespace BlockText

} // namespace ovix
