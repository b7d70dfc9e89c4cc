#pragma once

#include "Engine/Emulator.h"
#include "Engine/Grid.h"
#include "Engine/StringScanner.h"

#include <QHash>

#include <vterm.h>

namespace ovix::engine {

// libvterm's cursor-shape property for a caret style.
int libvtermCaretShape(CaretStyle style);

// Everything behind the emulator's lock. libvterm's state layer calls the
// static callbacks below while `feed` holds the lock.
struct Emulator::State final : StringScanner::Handler {
    struct Event {
        enum class Kind : std::uint8_t {
            Title, IconTitle, WorkingDirectory, Bell, ClipboardWrite, ClipboardRead,
            SemanticPrompt, BufferActivated, MouseMode, OtherOsc, Reply,
        };
        Kind kind;
        QString text;
        QByteArray bytes;
        QByteArray extra;
        int number = 0;
        SemanticPromptEvent prompt;
    };

    State(int rows, int columns, int scrollback);
    ~State() override;

    Grid &grid() { return alternateActive ? alternate : normal; }
    const Grid &grid() const { return alternateActive ? alternate : normal; }
    Cell eraseCell() const;
    void damageRows(int first, int last);
    void dropExpiredMarks();
    void resizeBuffers(int rows, int columns, VTermPos *delta);
    void moveSavedCursor(int rowsMoved, int rows, int columns);
    void eraseMarks(std::uint64_t firstLine, std::uint64_t endLine);
    void addMark(MarkKind kind, std::optional<int> exitCode, PromptKind promptKind = PromptKind::Initial);
    void handleOsc(const QByteArray &payload);
    void handleSemanticPrompt(const QByteArray &args);
    void handleHyperlink(const QByteArray &args);
    void reportColor(int code, std::uint32_t rgb);
    void push(Event event) { events.push_back(std::move(event)); }
    QByteArray captureOutput(const std::function<void()> &encode);

    // StringScanner::Handler
    void pass(const char *data, std::size_t length) override;
    void string(StringKind kind, const QByteArray &payload) override;
    void sgr(const char *params, std::size_t length) override;
    void cursorStyle(int param) override;
    void erasedDisplay(int mode) override;
    void clearHistory() override;
    void fullReset() override;

    VTerm *vt = nullptr;
    VTermState *vts = nullptr;
    StringScanner scanner{kMaxStringBytes};

    Grid normal;
    Grid alternate;
    bool alternateActive = false;
    // The normal screen's cursor line while the alternate screen shows.
    std::uint64_t normalCursorLine = 0;
    Cell pen;
    Color underlineColor; // the pen's; cells keep theirs in their row's table

    bool cursorVisible = true;
    CaretStyle hostStyle = CaretStyle::BlinkingBlock;
    CaretStyle style = CaretStyle::BlinkingBlock;
    MouseMode mouse = MouseMode::None;
    bool reverseVideo = false;
    QString title;

    std::vector<SemanticMark> marks;
    std::uint64_t group = 0;
    // The newest group that lost a mark by leaving the history; erasing
    // does not count.
    std::uint64_t expiredGroup = 0;

    std::vector<QString> links; // link id - 1 -> target
    QHash<QString, std::uint32_t> linkIds;
    std::uint32_t currentLink = 0;

    std::optional<std::uint64_t> viewTop;
    Damage damage;
    bool touched = false; // the current feed changed what is shown

    // Automatic wrap is told apart from an explicit new line by the glyph
    // that ended a row being followed directly by one at the next row's start.
    bool wrapCandidate = false;
    std::uint64_t wrapLine = 0;

    std::uint32_t reportedForeground = 0xd0d0d0;
    std::uint32_t reportedBackground = 0x101010;
    std::uint32_t reportedCaret = 0xd0d0d0;

    std::vector<Event> events;
    QByteArray *outputSink = nullptr;
};

} // namespace ovix::engine
