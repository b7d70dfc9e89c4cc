/*
 * Tests AnthropicStreamAccumulator by feeding it scripted server-sent events and comparing three
 * things with an expected outcome: the folded turn (or failure), the texts consume handed back,
 * and the thinking-delta count. Small builders write each event's JSON data. run drives one
 * accumulator the way the transport does: it checks that a failing event leaves the accumulator
 * unchanged, then calls finish. A table of cases covers block ordering, tool input, thinking
 * signatures, usage, event typing and each failure. Two further tests check that finish is
 * repeatable and that a recorded stream split into chunks by SSEParser folds into one expected
 * turn.
 */
#include "Providers/AnthropicStreamAccumulator.h"
#include "Providers/SSEParser.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <variant>
#include <vector>

using namespace ovix;

namespace {

// --- Event builders: the data of each event as the services send it. -----

ServerSentEvent ev(const QString &data, const QString &name = {})
{
    // The name defaults to empty, so most scripts are typed only by the data's type member; the
    // name-based cases pass a name explicitly.
    return ServerSentEvent{name, data};
}

// usage is inserted as raw JSON, so callers pass object text; the default "{}" carries no counts.
ServerSentEvent messageStart(const QString &usage = QStringLiteral("{}"))
{
    return ev(QStringLiteral(R"({"type":"message_start","message":{"id":"msg_1","usage":%1}})").arg(usage));
}

// block is substituted unquoted and must be the raw JSON of the content_block value; the failure
// cases use this to pass non-objects.
ServerSentEvent blockStart(int index, const QString &block)
{
    return ev(QStringLiteral(R"({"type":"content_block_start","index":%1,"content_block":%2})").arg(index).arg(block));
}

ServerSentEvent delta(int index, const QString &delta)
{
    return ev(QStringLiteral(R"({"type":"content_block_delta","index":%1,"delta":%2})").arg(index).arg(delta));
}

// The text goes between quotes without escaping, so it must already be valid inside a JSON string.
ServerSentEvent textDelta(int index, const QString &text)
{
    return delta(index, QStringLiteral(R"({"type":"text_delta","text":"%1"})").arg(text));
}

ServerSentEvent thinkingDelta(int index, const QString &text)
{
    return delta(index, QStringLiteral(R"({"type":"thinking_delta","thinking":"%1"})").arg(text));
}

// json is a JSON string literal including its quotes; for example R"("{\"command\":")" yields a
// partial_json of {"command":.
ServerSentEvent inputDelta(int index, const QString &json)
{
    return delta(index, QStringLiteral(R"({"type":"input_json_delta","partial_json":%1})").arg(json));
}

// stopReason is raw JSON: "\"end_turn\"" for a reason, "null" for JSON null. The two-argument arg
// fills %1 and %2 in one pass, so percent signs in the inserted JSON are not read as markers.
ServerSentEvent messageDelta(const QString &stopReason, const QString &usage = QStringLiteral("{}"))
{
    return ev(QStringLiteral(R"({"type":"message_delta","delta":{"stop_reason":%1},"usage":%2})")
                  .arg(stopReason, usage));
}

ServerSentEvent messageStop()
{
    return ev(QStringLiteral(R"({"type":"message_stop"})"));
}

// A tool_use start with an empty input object; the cases show its input member is not used, and
// the tool input comes from input deltas alone.
const QString kToolStart = QStringLiteral(R"({"type":"tool_use","id":"toolu_1","name":"run_command","input":{}})");

// --- The outcome of a script: the turn, or the failure and where. --------

struct ScriptOutcome {
    // Holds either the turn finish produced or the error that ended the run, whether from consume
    // or from finish.
    std::variant<AssistantTurn, ProviderError> result;
    QStringList shown;               // texts handed back by consume, in order
    std::int64_t thinkingDeltas = 0; // at the end
    // The defaulted equality compares all three members, so a case fails if the turn, the shown
    // texts or the count differ.
    friend bool operator==(const ScriptOutcome &, const ScriptOutcome &) = default;
};

// gtest calls this to print outcomes in failure messages. It lists each block by kind, the stop
// reason or "(none)", and input/output usage.
void PrintTo(const ScriptOutcome &outcome, std::ostream *os)
{
    if (const auto *turn = std::get_if<AssistantTurn>(&outcome.result)) {
        *os << "turn of " << turn->blocks.size() << " blocks, stop "
            << turn->stopReason.value_or(QStringLiteral("(none)")).toStdString() << ", usage "
            << turn->usage.input << "/" << turn->usage.output;
        for (const AssistantBlock &block : turn->blocks) {
            if (const auto *text = block.as<AssistantBlock::Text>())
                *os << " [text " << text->text.toStdString() << "]";
            else if (const auto *thinking = block.as<AssistantBlock::Thinking>())
                *os << " [thinking " << thinking->thinking.toStdString() << "|" << thinking->signature.toStdString()
                    << "]";
            else if (const auto *tool = block.as<AssistantBlock::ToolUse>())
                *os << " [tool " << tool->id.toStdString() << " " << tool->inputJSON.toStdString() << "]";
            else
                *os << " [other]";
        }
    } else {
        *os << "failure: " << std::get<ProviderError>(outcome.result).description().toStdString();
    }
    *os << "; shown " << outcome.shown.join(u'|').toStdString() << "; thinking " << outcome.thinkingDeltas;
}

// Runs the events through one accumulator as the transport does: stop at the
// first failure (which must change nothing), finish at the message stop or
// after the last event.
ScriptOutcome run(const std::vector<ServerSentEvent> &events)
{
    AnthropicStreamAccumulator accumulator;
    ScriptOutcome outcome{AssistantTurn{}, {}, 0};
    for (const ServerSentEvent &event : events) {
        // The copy taken before each event lets a failed consume be compared against the prior
        // state; this needs the accumulator to be copyable and comparable.
        const AnthropicStreamAccumulator before = accumulator;
        auto shown = accumulator.consume(event);
        if (!shown) {
            EXPECT_TRUE(accumulator == before) << "a failing event changed the accumulator";
            // shown keeps the texts from earlier events, so the error-event case expects {"a"}
            // alongside the failure.
            outcome.result = shown.error();
            outcome.thinkingDeltas = accumulator.thinkingDeltas();
            return outcome;
        }
        // A successful consume yields an optional text; it is empty for events that show nothing,
        // such as pings, empty deltas and tool input.
        if (*shown)
            outcome.shown.append(**shown);
        // Reading stops at the message stop, so later events, even ones that are not JSON, never
        // reach consume.
        if (accumulator.isComplete())
            break;
    }
    outcome.thinkingDeltas = accumulator.thinkingDeltas();
    auto turn = accumulator.finish();
    // When the events run out before a message stop, finish fails; the case "finish before the
    // message stop" expects interruptedStream. Its error is wrapped in ProviderError so both
    // failure paths give one type.
    if (turn)
        outcome.result = *turn;
    else
        outcome.result = ProviderError(turn.error());
    return outcome;
}

// The usage argument defaults to a value-initialized Usage, which matches scripts that send no
// usage counts.
AssistantTurn turn(std::vector<AssistantBlock> blocks, std::optional<QString> stopReason,
                   AssistantTurn::Usage usage = {})
{
    return AssistantTurn{std::move(blocks), std::move(stopReason), usage};
}

// This is the expected result of every event whose shape is wrong, as opposed to data that is not
// JSON at all.
const ProviderError kInvalid = AssistantFailure::invalidResponse();

TEST(AnthropicStreamAccumulator, FoldsEventScripts)
{
    // The tool's input deltas stop at {"command":"ls, which is not complete JSON. withStop then
    // varies only the stop reason: max_tokens and ovix_time_limit drop the tool block, while
    // tool_use fails the turn.
    const std::vector<ServerSentEvent> cutToolScript = {
        blockStart(0, R"({"type":"text","text":""})"),
        textDelta(0, "Vou listar."),
        blockStart(1, kToolStart),
        inputDelta(1, R"("{\"command\":")"),
        inputDelta(1, R"("\"ls")"),
    };
    const auto withStop = [&](const QString &stopReason) {
        std::vector<ServerSentEvent> events = cutToolScript;
        events.push_back(messageDelta(stopReason));
        events.push_back(messageStop());
        return events;
    };
    // The script has a thinking block with an empty signature, a redacted_thinking block with no
    // data, and a text delta at index 2 with no start. An empty stopReason leaves out
    // message_delta, so the turn has no stop reason. Each variant counts one thinking delta.
    const auto thinkingScript = [](const QString &stopReason) {
        std::vector<ServerSentEvent> events = {
            blockStart(0, R"({"type":"thinking","thinking":"","signature":""})"),
            thinkingDelta(0, "hmm"),
            blockStart(1, R"({"type":"redacted_thinking"})"),
            textDelta(2, "ok"),
        };
        if (!stopReason.isEmpty())
            events.push_back(messageDelta(stopReason));
        events.push_back(messageStop());
        return events;
    };

    struct Case {
        const char *name;
        std::vector<ServerSentEvent> events;
        // Brace lists that give only the turn and shown leave thinkingDeltas at 0.
        ScriptOutcome outcome;
    };
    // Usage example: message_start gives input 1+2+4=7. Its output "8" is a string and is ignored,
    // and the later input_tokens of 1.5 is not an integer, so the result is {7, 0}. In the replace
    // case, 5+3=8 input is replaced by 40 from the object naming cache_read, and output 1 becomes
    // 9. Index example: indexes -1, 0, 2, 7 come out sorted while shown keeps arrival order.
    // Indexes 1.5 and "1" both fall to index 0, giving "zz" before "one".
    const Case cases[] = {
        {"text deltas need no block start",
         {messageStart(R"({"input_tokens":10,"output_tokens":1})"), textDelta(0, "Olá, "), textDelta(0, "mundo"),
          messageDelta(R"("end_turn")", R"({"output_tokens":7})"), messageStop()},
         {turn({AssistantBlock::text("Olá, mundo")}, "end_turn", {10, 7}), {"Olá, ", "mundo"}}},
        {"initial text is shown; empty initial text and empty deltas are not",
         {blockStart(0, R"({"type":"text","text":"A"})"), blockStart(1, R"({"type":"text","text":""})"),
          textDelta(1, ""), textDelta(1, "b"), messageStop()},
         {turn({AssistantBlock::text("A"), AssistantBlock::text("b")}, std::nullopt), {"A", "b"}}},
        {"blocks come out in index order, gaps and negatives allowed",
         {blockStart(2, R"({"type":"text","text":"two"})"), blockStart(0, R"({"type":"text","text":"zero"})"),
          blockStart(-1, R"({"type":"text","text":"minus"})"), blockStart(7, R"({"type":"text"})"), messageStop()},
         {turn({AssistantBlock::text("minus"), AssistantBlock::text("zero"), AssistantBlock::text("two"),
                AssistantBlock::text("")},
               std::nullopt),
          {"two", "zero", "minus"}}},
        {"a second start at an index replaces the first",
         {blockStart(0, R"({"type":"text","text":"lost"})"), blockStart(0, kToolStart), messageStop()},
         {turn({AssistantBlock::toolUse("toolu_1", "run_command", "{}")}, std::nullopt), {"lost"}}},
        {"tool input from deltas alone; none or blanks read as {}",
         {blockStart(0, kToolStart), blockStart(1, R"({"type":"tool_use","id":"t2","name":"n"})"),
          inputDelta(1, R"(" \n ")"), blockStart(2, R"({"type":"tool_use","id":"t3","name":"n"})"),
          inputDelta(2, R"("{\"b\": 1,")"), inputDelta(2, R"(" \"a\":\"\\/\"}")"), messageStop()},
         {turn({AssistantBlock::toolUse("toolu_1", "run_command", "{}"), AssistantBlock::toolUse("t2", "n", "{}"),
                AssistantBlock::toolUse("t3", "n", R"({"b": 1, "a":"\/"})")},
               std::nullopt),
          {}}},
        {"cut tool input left out under max_tokens",
         withStop(R"("max_tokens")"),
         {turn({AssistantBlock::text("Vou listar.")}, "max_tokens"), {"Vou listar."}}},
        {"cut tool input left out under the own service's time limit",
         withStop(R"("ovix_time_limit")"),
         {turn({AssistantBlock::text("Vou listar.")}, "ovix_time_limit"), {"Vou listar."}}},
        {"cut tool input fails any other turn", withStop(R"("tool_use")"), {kInvalid, {"Vou listar."}}},
        {"tool input that is a list fails", {blockStart(0, kToolStart), inputDelta(0, R"("[1]")"), messageStop()},
         {kInvalid, {}}},
        {"empty signature and empty data dropped when cut off", thinkingScript("\"max_tokens\""),
         {turn({AssistantBlock::text("ok")}, "max_tokens"), {"ok"}, 1}},
        {"empty signature kept otherwise", thinkingScript("\"end_turn\""),
         {turn({AssistantBlock::thinking("hmm", ""), AssistantBlock::redactedThinking(""), AssistantBlock::text("ok")},
               "end_turn"),
          {"ok"}, 1}},
        {"empty signature kept without a stop reason", thinkingScript(""),
         {turn({AssistantBlock::thinking("hmm", ""), AssistantBlock::redactedThinking(""), AssistantBlock::text("ok")},
               std::nullopt),
          {"ok"}, 1}},
        {"thinking and signature deltas",
         {blockStart(0, R"({"type":"thinking","thinking":"a","signature":"s"})"), thinkingDelta(0, "b"),
          thinkingDelta(0, ""), delta(0, R"({"type":"signature_delta","signature":"ig"})"), messageStop()},
         {turn({AssistantBlock::thinking("ab", "sig")}, std::nullopt), {}, 2}},
        {"a null stop reason keeps the earlier one",
         {messageDelta(R"("max_tokens")"), messageDelta("null"), messageStop()},
         {turn({}, "max_tokens"), {}}},
        {"usage: the last object naming input replaces it; output alone leaves it",
         {messageStart(R"({"input_tokens":5,"cache_creation_input_tokens":3,"output_tokens":1})"),
          messageDelta("null", R"({"cache_read_input_tokens":40})"), messageDelta("null", R"({"output_tokens":9})"),
          messageStop()},
         {turn({}, std::nullopt, {40, 9}), {}}},
        {"usage: all three inputs summed; other types ignored",
         {messageStart(R"({"input_tokens":1,"cache_creation_input_tokens":2,"cache_read_input_tokens":4,)"
                       R"("output_tokens":"8"})"),
          messageDelta("null", R"({"input_tokens":1.5})"), messageStop()},
         {turn({}, std::nullopt, {7, 0}), {}}},
        {"without a type the event's name decides",
         {ev(R"({"index":0,"delta":{"type":"text_delta","text":"x"}})", "content_block_delta"),
          ev("{}", "message_stop")},
         {turn({AssistantBlock::text("x")}, std::nullopt), {"x"}}},
        {"the type member wins over the event's name",
         {ev(R"({"type":"ping"})", "message_stop"), ev(R"({"type":"message_stop"})", "ping")},
         {turn({}, std::nullopt), {}}},
        {"an index that is not an integer counts as 0",
         {blockStart(1, R"({"type":"text","text":"one"})"),
          ev(R"({"type":"content_block_delta","index":1.5,"delta":{"type":"text_delta","text":"z"}})"),
          ev(R"({"type":"content_block_delta","index":"1","delta":{"type":"text_delta","text":"z"}})"), messageStop()},
         {turn({AssistantBlock::text("zz"), AssistantBlock::text("one")}, std::nullopt), {"one", "z", "z"}}},
        {"pings, block stops and unknown events change nothing",
         {ev(R"({"type":"ping"})"), textDelta(0, "a"), ev(R"({"type":"content_block_stop","index":0})"),
          ev(R"({"type":"something_new","index":0})"), textDelta(0, "b"), messageStop()},
         {turn({AssistantBlock::text("ab")}, std::nullopt), {"a", "b"}}},
        {"block starts without a known type are ignored",
         {blockStart(0, "{}"), blockStart(1, R"({"type":5})"), blockStart(2, R"({"type":"image"})"),
          delta(0, R"({"type":"thinking_delta","thinking":"x"})"), messageStop()},
         {turn({}, std::nullopt), {}, 0}},
        {"a thinking delta where no block is is ignored and not counted",
         {thinkingDelta(3, "x"), delta(3, R"({"note":"untyped"})"), messageStop()}, {turn({}, std::nullopt), {}, 0}},
        {"nothing after the message stop is read",
         {textDelta(0, "a"), messageStop(), textDelta(0, "b"), ev("not json")},
         {turn({AssistantBlock::text("a")}, std::nullopt), {"a"}}},
        // Failures.
        {"finish before the message stop", {textDelta(0, "a")},
         {ProviderError(AssistantFailure::interruptedStream()), {"a"}}},
        {"error event, whatever it says",
         {textDelta(0, "a"), ev(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")},
         {ProviderError(AssistantFailure::message("O provedor interrompeu a resposta. Tente novamente.")), {"a"}}},
        {"data that is not JSON", {ev("{\"type\":")}, {ProviderError(JsonReadFailure{}), {}}},
        {"empty data", {ev("")}, {ProviderError(JsonReadFailure{}), {}}},
        {"a list at the top", {ev(R"([{"type":"message_stop"}])")}, {kInvalid, {}}},
        {"block start without an object", {ev(R"({"type":"content_block_start","content_block":"text"})")},
         {kInvalid, {}}},
        {"tool start without a text id", {blockStart(0, R"({"type":"tool_use","id":1,"name":"n"})")}, {kInvalid, {}}},
        {"tool start without a name", {blockStart(0, R"({"type":"tool_use","id":"t"})")}, {kInvalid, {}}},
        {"delta without an object", {ev(R"({"type":"content_block_delta","index":0,"delta":[]})")}, {kInvalid, {}}},
        {"thinking delta at a text block",
         {blockStart(0, R"({"type":"text","text":""})"), thinkingDelta(0, "x")}, {kInvalid, {}}},
        {"text delta at a tool block", {blockStart(0, kToolStart), textDelta(0, "x")}, {kInvalid, {}}},
        {"text delta at a thinking block",
         {blockStart(0, R"({"type":"thinking"})"), textDelta(0, "x")}, {kInvalid, {}}},
        {"input delta at a thinking block",
         {blockStart(0, R"({"type":"thinking"})"), inputDelta(0, R"("{}")")}, {kInvalid, {}}},
        {"thinking delta at a tool block", {blockStart(0, kToolStart), thinkingDelta(0, "x")}, {kInvalid, {}}},
        {"any delta at redacted thinking",
         {blockStart(0, R"({"type":"redacted_thinking","data":"d"})"),
          delta(0, R"({"type":"signature_delta","signature":"s"})")},
         {kInvalid, {}}},
        {"untyped delta at a block", {blockStart(0, kToolStart), delta(0, R"({"partial_json":"{}"})")},
         {kInvalid, {}}},
    };
    // Each case runs on a fresh accumulator inside run, and a failing EXPECT inside run is
    // reported under the case's trace name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptOutcome outcome = run(c.events);
        // A reading error's detail is the reader's own; only its kind matters.
        if (const auto *error = std::get_if<ProviderError>(&outcome.result); error && error->isJsonReadFailure())
            outcome.result = ProviderError(JsonReadFailure{});
        // After a JSON read failure is reduced to its bare kind, the whole outcome is compared at
        // once: result, shown texts and thinking count.
        EXPECT_EQ(outcome, c.outcome);
    }
}

// finish is called on a completed accumulator. It must leave the accumulator equal to its copy and
// return the same turn when called again.
TEST(AnthropicStreamAccumulator, FinishChangesNothingAndCanBeAskedAgain)
{
    AnthropicStreamAccumulator accumulator;
    // Both events must succeed so that finish is reached with a complete message.
    ASSERT_TRUE(accumulator.consume(textDelta(0, "a")));
    ASSERT_TRUE(accumulator.consume(messageStop()));
    const AnthropicStreamAccumulator before = accumulator;
    const auto first = accumulator.finish();
    ASSERT_TRUE(first);
    EXPECT_TRUE(accumulator == before);
    // The second call returning an equal value shows that finish does not consume or reset the
    // folded blocks.
    EXPECT_EQ(accumulator.finish(), first);
}

// A stream as the Messages API sends it, cut into arbitrary chunks, folds
// into the turn the conversation keeps.
TEST(AnthropicStreamAccumulator, RecordedStreamFoldsIntoATurn)
{
    // The stream uses CRLF line endings, a comment line beginning with ":" between events, and a
    // ping after message_stop. Splitting at 1, 7 or 64 bytes cuts through lines and events, so the
    // parser must carry partial input between appends.
    const QByteArray stream =
        "event: message_start\r\n"
        "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_01\",\"type\":\"message\",\"role\":\"assistant\","
        "\"model\":\"claude-opus-5\",\"content\":[],\"stop_reason\":null,\"usage\":{\"input_tokens\":1200,"
        "\"cache_creation_input_tokens\":0,\"cache_read_input_tokens\":3400,\"output_tokens\":2}}}\r\n\r\n"
        "event: ping\r\ndata: {\"type\": \"ping\"}\r\n\r\n"
        "event: content_block_start\r\n"
        "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\","
        "\"signature\":\"\"}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":"
        "\"Listar a pasta.\"}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":"
        "\"EqQBCgIYAh==\"}}\r\n\r\n"
        "event: content_block_stop\r\ndata: {\"type\":\"content_block_stop\",\"index\":0}\r\n\r\n"
        "event: content_block_start\r\n"
        "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Vou \"}}\r\n\r\n"
        ": a comment between events\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"listar "
        "os arquivos.\"}}\r\n\r\n"
        "event: content_block_stop\r\ndata: {\"type\":\"content_block_stop\",\"index\":1}\r\n\r\n"
        "event: content_block_start\r\n"
        "data: {\"type\":\"content_block_start\",\"index\":2,\"content_block\":{\"type\":\"tool_use\",\"id\":"
        "\"toolu_01A\",\"name\":\"run_command\",\"input\":{}}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":"
        "\"\"}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":"
        "\"{\\\"command\\\": \\\"ls -la\"}}\r\n\r\n"
        "event: content_block_delta\r\n"
        "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":"
        "\" ~/projetos\\\"}\"}}\r\n\r\n"
        "event: content_block_stop\r\ndata: {\"type\":\"content_block_stop\",\"index\":2}\r\n\r\n"
        "event: message_delta\r\n"
        "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\",\"stop_sequence\":null},"
        "\"usage\":{\"output_tokens\":87}}\r\n\r\n"
        "event: message_stop\r\ndata: {\"type\":\"message_stop\"}\r\n\r\n"
        "event: ping\r\ndata: {\"type\": \"ping\"}\r\n\r\n";

    // Input usage is 1200+0+3400=4600, and output 87 replaces message_start's 2. The tool input
    // joins three deltas, the first of which is empty. The signature comes only from the signature
    // delta.
    const AssistantTurn expected{
        {AssistantBlock::thinking("Listar a pasta.", "EqQBCgIYAh=="), AssistantBlock::text("Vou listar os arquivos."),
         AssistantBlock::toolUse("toolu_01A", "run_command", R"({"command": "ls -la ~/projetos"})")},
        "tool_use",
        {4600, 87},
    };
    // The last size, the whole stream, hands every event to the accumulator in one append.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(64), stream.size()}) {
        SCOPED_TRACE(chunk);
        // A fresh parser and accumulator for each size keep state from one split out of the next.
        SSEParser parser;
        AnthropicStreamAccumulator accumulator;
        QStringList shown;
        std::int64_t thinkingSignals = 0;
        std::optional<AssistantTurn> finished;
        // The outer loop stops once finished is set, and the inner break skips any events left in
        // the same batch, so the trailing ping is never consumed.
        for (qsizetype at = 0; at < stream.size() && !finished; at += chunk) {
            auto events = parser.append(stream.mid(at, chunk));
            ASSERT_TRUE(events);
            for (const ServerSentEvent &event : *events) {
                // Only events that change thinkingDeltas are counted. Here the single
                // thinking_delta counts, while the signature delta does not, which matches the
                // table case where two thinking deltas give 2.
                const std::int64_t thinkingBefore = accumulator.thinkingDeltas();
                auto text = accumulator.consume(event);
                ASSERT_TRUE(text) << text.error().description().toStdString();
                if (*text)
                    shown.append(**text);
                if (accumulator.thinkingDeltas() != thinkingBefore)
                    ++thinkingSignals;
                if (accumulator.isComplete()) {
                    auto turn = accumulator.finish();
                    ASSERT_TRUE(turn);
                    finished = *turn;
                    break;
                }
            }
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(*finished, expected);
        // Only text deltas are shown. The block start's empty text and the thinking text add
        // nothing.
        EXPECT_EQ(shown, (QStringList{"Vou ", "listar os arquivos."}));
        EXPECT_EQ(thinkingSignals, 1);
    }
}

} // namespace
