// The conversation view offscreen: opening a panel on 500 messages (prose,
// fenced code, 20 answers with agent steps and their results), then 2,000
// streamed deltas of about 40 bytes into the last answer until it is about
// 80 KB long. Each delta is timed from the controller's change to the end of
// the layout it causes. Prints the open time and the median and 99th
// percentile per delta, how many rows were built while streaming and how
// often a prose view laid its whole text out again.
//
// Then streams through a tab's controller as a provider sends them, each
// into a fresh view: fenced blocks of 5,000 and 50,000 lines, one line per
// delta, as fast as they come; 200 KB of prose in 2,500 deltas over about
// 1.3 s, and 2 MB in 25,000 deltas as fast as they come.
// Every event the main thread handles is timed: the total, and the longest
// single one (a stall of the window).

#include "Assistant/AssistantController.h"
#include "Support/Delay.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantCodeText.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/Assistant/AssistantConversationList.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "common/SeededRandom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <tuple>
#include <vector>

using namespace ovix;

namespace {

constexpr int kMessages = 500;
constexpr int kAgentAnswers = 20;
constexpr int kDeltas = 2000;
constexpr qsizetype kDeltaBytes = 40;

const QString kProse = QStringLiteral(
    "O comando **find** percorre a pasta e mostra cada arquivo. Use `-size` para filtrar pelo tamanho e "
    "`-mtime` para a data.\n\n- primeiro item\n- segundo item com `código`\n\n");
const QString kCode = QStringLiteral("```bash\nfind . -type f -size +100M -exec ls -lh {} +\ndu -sh * | sort -h\n```\n");

ChatMessage message(ChatMessage::Role role, QString text, ChatMessage::Kind kind = ChatMessage::Kind::text)
{
    ChatMessage made;
    made.id = QUuid::createUuid();
    made.role = role;
    made.text = std::move(text);
    made.kind = kind;
    return made;
}

std::vector<ChatMessage> conversation()
{
    std::vector<ChatMessage> messages;
    int agentAnswers = 0;
    for (int i = 0; qsizetype(messages.size()) < kMessages; ++i) {
        messages.push_back(message(ChatMessage::Role::user, QStringLiteral("Pergunta %1: como acho arquivos grandes?").arg(i)));
        ChatMessage answer = message(ChatMessage::Role::assistant, kProse + kCode + kProse);
        if (agentAnswers < kAgentAnswers && i % 10 == 0 && qsizetype(messages.size()) + 2 < kMessages) {
            ++agentAnswers;
            const QString id = QStringLiteral("toolu_%1").arg(i);
            answer.blocks = {AssistantBlock::text(kProse),
                             AssistantBlock::toolUse(id, QStringLiteral("run_command"),
                                                     QStringLiteral(R"({"command":"du -sh *"})"))};
            messages.push_back(answer);
            ChatMessage results = message(ChatMessage::Role::user, QString(), ChatMessage::Kind::toolResults);
            results.blocks = {AssistantBlock::toolResult(id, QStringLiteral("4,0K\ta\n12M\tb\n"), false)};
            messages.push_back(results);
            continue;
        }
        messages.push_back(answer);
    }
    messages.resize(kMessages);
    messages.back().role = ChatMessage::Role::assistant;
    messages.back().kind = ChatMessage::Kind::text;
    messages.back().text = QString();
    return messages;
}

// Times every event the main thread handles, outermost only.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_timing)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuBefore;
        --m_depth;
        m_total += ms;
        m_longest = std::max(m_longest, ms);
        m_longestCpu = std::max(m_longestCpu, cpuMs);
        if (ms > 16 && qEnvironmentVariableIsSet("TRACE_STALLS"))
            std::fprintf(stderr, "stall %.1f ms (cpu %.1f ms) %s event=%d\n", ms, cpuMs,
                         receiver->metaObject()->className(), int(event->type()));
        return handled;
    }
    void startTiming()
    {
        m_timing = true;
        m_total = 0;
        m_longest = 0;
        m_longestCpu = 0;
    }
    void stopTiming() { m_timing = false; }
    double total() const { return m_total; }
    double longest() const { return m_longest; }
    // The same stall counting only the time the main thread ran: on a
    // loaded machine, the work itself without the waits for a processor.
    double longestCpu() const { return m_longestCpu; }

private:
    int m_depth = 0;
    bool m_timing = false;
    double m_total = 0;
    double m_longest = 0;
    double m_longestCpu = 0;

    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
};

// A provider that sends `deltas`, `perTurn` of them each time the event loop
// comes round, waiting `pause` between turns.
QCoro::Task<Expected<void, CodexError>> streamDeltas(std::shared_ptr<const QStringList> deltas, int perTurn,
                                                     Duration pause, ChatGPTLink::TextCallback onText)
{
    for (qsizetype i = 0; i < deltas->size(); ++i) {
        onText(deltas->at(i));
        if ((i + 1) % perTurn == 0)
            co_await delayFor(pause);
    }
    co_return Expected<void, CodexError>();
}

struct StreamTimes {
    double totalMs = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
};

// Streams `deltas` into a fresh view and waits until the finished answer
// is shown.
StreamTimes streamIntoView(TimedApplication &application, const QStringList &deltas, int perTurn, Duration pause)
{
    AssistantController controller;
    auto shared = std::make_shared<const QStringList>(deltas);
    controller.chatGPT.stream = [shared, perTurn, pause](QString, std::vector<ChatMessage>, AssistantContext,
                                                         ChatGPTLink::TextCallback onText, CancellationToken,
                                                         ChatGPTLink::StatusCallback) {
        return streamDeltas(shared, perTurn, pause, std::move(onText));
    };
    AssistantConversation::Inputs inputs;
    inputs.configuration = {AssistantProvider::chatGPT, QStringLiteral("gpt-test")};
    AssistantConversation view(controller, inputs, ComposerKeyLabels{}, [] {}, [] {});
    view.resize(420, 900);
    view.show();
    QApplication::processEvents();

    application.startTiming();
    bool done = false;
    auto send = [&]() -> QCoro::Task<> {
        co_await controller.send(QStringLiteral("mostre"), {}, AssistantContext{}, inputs.configuration);
        done = true;
    };
    auto task = send();
    // Until the whole answer shows.
    const auto catchingUp = [&view] {
        const QList<ProseView *> proses = view.findChildren<ProseView *>();
        return std::any_of(proses.cbegin(), proses.cend(), [](const ProseView *p) { return p->isCatchingUp(); });
    };
    while (!done || catchingUp())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The last frame and the layout it asks for.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    QApplication::processEvents();
    application.stopTiming();
    return {application.total(), application.longest(), application.longestCpu()};
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// Opens a view on a long conversation, then streams short deltas into its
// last answer, each timed to the end of the layout it causes.
void openAndStream()
{
    AssistantController controller;
    std::vector<ChatMessage> messages = conversation();
    controller.setMessages(messages);

    AssistantConversation::Inputs inputs;
    inputs.configuration = {AssistantProvider::anthropic, QStringLiteral("claude-test")};
    inputs.actions.toggleAgent = [] {};
    QElapsedTimer timer;
    timer.start();
    AssistantConversation view(controller, inputs, ComposerKeyLabels{}, [] {}, [] {});
    view.resize(420, 900);
    view.show();
    QApplication::processEvents();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("bench=conversation_open messages=%d ms=%.1f\n", kMessages, openMs);

    bench::SeededRandom random(37);
    const int buildsBefore = view.list()->rowBuilds();
    const auto proseFills = [&view] {
        int fills = 0;
        for (const ProseView *prose : view.findChildren<ProseView *>())
            fills += prose->fills();
        return fills;
    };
    const int fillsBefore = proseFills();
    std::vector<double> times;
    times.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i) {
        QString delta;
        for (qsizetype b = 0; b < kDeltaBytes - 1; ++b)
            delta += QLatin1Char(char('a' + random.below(26)));
        delta += (i % 8 == 7) ? QLatin1Char('\n') : QLatin1Char(' ');
        messages.back().text += delta;
        timer.restart();
        controller.setMessages(messages);
        QApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("bench=conversation_stream deltas=%d p50_ms=%.2f p99_ms=%.2f\n", kDeltas, percentile(times, 0.5),
                percentile(times, 0.99));
    std::printf("bench=conversation_stream rows_built=%d prose_fills=%d answer_bytes=%lld\n",
                view.list()->rowBuilds() - buildsBefore, proseFills() - fillsBefore,
                static_cast<long long>(messages.back().text.toUtf8().size()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    // BENCH_ONLY=open, code5000, code50000, prose2500 or prose25000 runs
    // that line alone; TRACE_STALLS=1 names each event over 16 ms.
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto runs = [&only](const QByteArray &name) { return only.isEmpty() || only == name; };
    if (runs("open"))
        openAndStream();

    for (const int lines : {5000, 50000}) {
        if (!runs("code" + QByteArray::number(lines)))
            continue;
        QStringList code{QStringLiteral("Aqui está o script:\n\n```bash\n")};
        for (int i = 0; i < lines; ++i)
            code.append(QStringLiteral("echo \"linha %1 de um bloco longo de código\" >> saida.txt\n").arg(i));
        code.append(QStringLiteral("```\n\nPronto."));
        const StreamTimes codeTimes = streamIntoView(application, code, 1, Duration(0));
        std::printf("bench=conversation_code_stream lines=%d total_ms=%.1f longest_stall_ms=%.2f longest_cpu_ms=%.2f\n",
                    lines, codeTimes.totalMs, codeTimes.longestMs, codeTimes.longestCpuMs);
    }

    // About 2 deltas a millisecond: 2,500 in about 1.3 s; then ten times
    // as much text in as many deltas, as fast as they come.
    for (const auto &[deltas, bytes, perTurn, pause] :
         {std::tuple{2500, qsizetype(200 * 1000), 4, Duration(std::chrono::milliseconds(2))},
          std::tuple{25000, qsizetype(2000 * 1000), 1, Duration(0)}}) {
        if (!runs("prose" + QByteArray::number(deltas)))
            continue;
        QStringList prose;
        bench::SeededRandom words(41);
        qsizetype proseBytes = 0;
        for (int i = 0; i < deltas; ++i) {
            QString delta;
            while (delta.size() < bytes / deltas - 8) {
                for (int n = 2 + int(words.below(8)); n > 0; --n)
                    delta += QLatin1Char(char('a' + words.below(26)));
                delta += (words.below(40) == 0) ? QStringLiteral("\n\n")
                                                : (words.below(12) == 0 ? QStringLiteral(" **forte** ") : QStringLiteral(" "));
            }
            proseBytes += delta.size();
            prose.append(delta);
        }
        const StreamTimes proseTimes = streamIntoView(application, prose, perTurn, pause);
        std::printf(
            "bench=conversation_prose_burst bytes=%lld deltas=%d total_ms=%.1f longest_stall_ms=%.2f longest_cpu_ms=%.2f\n",
            static_cast<long long>(proseBytes), deltas, proseTimes.totalMs, proseTimes.longestMs,
            proseTimes.longestCpuMs);
    }
    return 0;
}
