#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ovix {

// One part of an answer: running text, or the lines of a code fence.
struct AssistantMessagePart {
    struct Prose {
        QString text;
        friend bool operator==(const Prose &, const Prose &) = default;
    };
    struct Code {
        QString language; // lower-cased first word after the opening fence; empty when none
        QString text;     // the lines inside the fence
        bool isClosed = false; // false while the closing fence has not arrived
        friend bool operator==(const Code &, const Code &) = default;
    };
    using Kind = std::variant<Prose, Code>;

    std::int64_t id = 0; // position in the parsed list
    Kind kind;

    const Prose *prose() const { return std::get_if<Prose>(&kind); }
    const Code *code() const { return std::get_if<Code>(&kind); }

    friend bool operator==(const AssistantMessagePart &, const AssistantMessagePart &) = default;
};

// Splits an answer into prose and fenced code parts. Answers arrive while
// they stream, so a fence still open at the end is a code part that is not
// closed yet. Pure, any thread.
namespace AssistantMessageParser {

std::vector<AssistantMessagePart> parse(const QString &text);

// Where a parse stood at the start of its text's last line: enough to take
// parsing up again there once the text grows at its end.
struct Resume {
    qsizetype size = -1;            // of the text parsed; -1 when none
    qsizetype lastLine = 0;         // where its last line starts
    std::size_t settledParts = 0;   // the parts complete before that line
    qsizetype fenceBackticks = 0;   // 0 when outside a fence there
    QString fenceLanguage;
    qsizetype linesBegin = -1;      // the open prose's or code's lines so far
    qsizetype linesEnd = -1;
};

// parse(text), noting in `resume` where to take it up again.
std::vector<AssistantMessagePart> parse(const QString &text, Resume &resume);
// The parts of `text`, which extends the text that gave `parts` and
// `resume`: the parts settled before that text's last line are kept, the
// one open there grows in place (its text is taken, not copied), and only
// the text from that line on is read. Returns false, touching nothing,
// when `resume` does not belong to a text `text` can extend.
bool parseGrown(const QString &text, std::vector<AssistantMessagePart> &parts, Resume &resume);

// Takes parsing up again inside the code part that was open at the end of
// an earlier text which `text` extends: `open` is that part's text (code
// that grew at the end of the answer, so `text` holds it just before the
// earlier text's end), `openID` its id. Reads only from the start of the
// open part's last line, and grows `open` into the code part's text
// instead of copying it. The parts from the open one on, equal to those
// parse(text) gives; nothing when `open` is empty or not where it should be.
std::optional<std::vector<AssistantMessagePart>> parseOpenFence(const QString &text, qsizetype earlierSize,
                                                                 QString open, std::int64_t openID);

} // namespace AssistantMessageParser

} // namespace ovix
