#pragma once

// A window's workspace over a real "history.sqlite" in a folder of its own,
// with a manual completion store beside it, for the history browser's tests.
#include "History/CustomCompletionStore.h"
#include "History/HistoryStore.h"
#include "Support/Clock.h"
#include "UI/History/AutocompleteHistoryModel.h"
#include "Workspace/Workspace.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ovix::test {

// One page request as the model made it.
struct PageRequest {
    int limit;
    int offset;
    friend bool operator==(const PageRequest &, const PageRequest &) = default;
};

inline void PrintTo(const PageRequest &request, std::ostream *out)
{
    *out << "(" << request.limit << " at " << request.offset << ")";
}

struct HistoryScene {
    QTemporaryDir folder;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<CustomCompletionStore> completions;

    HistoryScene()
    {
        workspace = std::make_unique<Workspace>(folder.path(), false, false);
        workspace->setPersistsState(false);
        completions = std::make_unique<CustomCompletionStore>(folder.filePath(CustomCompletionStore::kFileName));
        workspace->customCompletions = completions.get();
        EXPECT_NE(workspace->historyStore(), nullptr);
    }

    ~HistoryScene()
    {
        workspace.reset();
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QUuid profileID() const { return workspace->profiles().first().id; }

    static StoredHistoryRow row(const QString &command, double time, const QUuid &profile,
                                const HistoryContext &context = HistoryContext::local(),
                                const QString &directory = QStringLiteral("/home"))
    {
        return StoredHistoryRow{QUuid::createUuid(), profile, QStringLiteral("box"), context, directory, command,
                                Timestamp{time}, 0, 1};
    }

    // Puts rows into the file through the store itself, in one transaction.
    void put(const QList<StoredHistoryRow> &rows)
    {
        // Shared with the callback: on a wait given up, a late answer still
        // lands somewhere alive.
        auto answer = std::make_shared<std::optional<Expected<std::int64_t, HistoryError>>>();
        workspace->historyStore()->restore(rows, [answer](auto result) { answer->emplace(result); });
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }, 60000));
        ASSERT_TRUE(bool(**answer));
        ASSERT_EQ(***answer, rows.size());
    }

    // `count` distinct commands of the window's profile, "comando 00000"
    // oldest; the newest comes first in the list.
    void seed(int count)
    {
        QList<StoredHistoryRow> rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i)
            rows.append(row(QStringLiteral("comando %1").arg(i, 5, 10, QChar(u'0')), 1000.0 + i, profileID()));
        put(rows);
    }

    void record(const QString &command, double time, const QString &directory = QStringLiteral("/home"))
    {
        auto done = std::make_shared<std::optional<bool>>();
        workspace->historyStore()->record(
            CommandRecord{QUuid::createUuid(), profileID(), command, directory, QStringLiteral("box"),
                          HistoryContext::local(), Timestamp{time}, 0},
            [done](auto result) { *done = bool(result); });
        ASSERT_TRUE(waitUntil([&] { return done->has_value(); }));
        ASSERT_TRUE(**done);
    }

    // Runs one asynchronous model operation to its end.
    template <class Operation>
    static void run(Operation operation)
    {
        bool finished = false;
        operation([&finished] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return finished; }, 60000));
    }

    static void recordRequests(AutocompleteHistoryModel &model, QList<PageRequest> &requests)
    {
        auto real = model.loadPage;
        model.loadPage = [&requests, real](const std::optional<QUuid> &profileID, const QString &query, int limit,
                                           int offset, std::function<void(std::optional<HistoryPage>)> answer) {
            requests.append({limit, offset});
            real(profileID, query, limit, offset, std::move(answer));
        };
    }
};

inline QUuid idOf(const HistoryEntry &entry)
{
    return entry.ids.value(0);
}

inline QStringList commandsOf(const QList<HistoryEntry> &entries)
{
    QStringList commands;
    for (const HistoryEntry &entry : entries)
        commands.append(entry.command);
    return commands;
}

} // namespace ovix::test
