// The conversation view offscreen: opening a panel on 500 messages (prose,
// fenced code, 20 answers with agent steps and their results), then 2,000
// streamed deltas of about 40 bytes into the last answer until it is about
// 80 KB long. Each delta is timed from the controller's change to the end of
// the layout it causes. Prints the open time and the median and 99th
// percentile per delta, how many rows were built while streaming and how
// often a prose view laid its whole text out again.

#include "Assistant/AssistantController.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/Assistant/AssistantConversationList.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "common/SeededRandom.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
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

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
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
    return 0;
}
