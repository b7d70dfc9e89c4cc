/*
 * Shared helpers for the history tests. They provide fixed profile ids, a CommandRecord builder
 * with defaults, and await, which turns HistoryStore's callback replies into a value by running
 * the event loop. RawDatabase is a direct SQLite connection used to prepare files and inspect
 * their rows. Tests build records with commandRecord, pass them through the store under await, and
 * then check the database with RawDatabase.
 */
#pragma once

#include "History/HistoryStore.h"
#include "Support/MainThread.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ovix::test {

// Two fixed profile ids, so rows of the default profile can be told from another profile's.
inline const QUuid kProfile = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
inline const QUuid kOtherProfile = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

inline CommandRecord commandRecord(const QString &command, double time, const QString &directory = QStringLiteral("/home"),
                                   const HistoryContext &context = HistoryContext::local(),
                                   std::optional<std::int32_t> exitCode = 0, const QUuid &profile = kProfile,
                                   const QString &host = QStringLiteral("box"))
{
    // Each call gets a fresh random id, so two records of one command stay distinct until the
    // store folds them.
    return CommandRecord{QUuid::createUuid(), profile, command, directory, host, context, Timestamp{time}, exitCode};
}

// Calls `call` with a reply and runs the event loop until the reply comes;
// checks it comes on the main thread and only after the call returned.
template <class T, class Call>
Expected<T, HistoryError> await(Call call)
{
    std::optional<Expected<T, HistoryError>> result;
    call([&result](Expected<T, HistoryError> reply) {
        EXPECT_TRUE(isMainThread());
        result.emplace(std::move(reply));
    });
    EXPECT_FALSE(result.has_value()) << "answered before the call returned";
    // A reply that never comes within waitUntil's wait yields a 'no answer' error instead of
    // hanging the test.
    if (!waitUntil([&] { return result.has_value(); }))
        return Unexpected(HistoryError{QStringLiteral("no answer")});
    return std::move(*result);
}

// A connection of the test's own, to build files and look into them.
class RawDatabase
{
public:
    explicit RawDatabase(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr), SQLITE_OK);
    }
    // The handle is owned by this object, which is why copying is deleted; sqlite3_close_v2 on a
    // null handle does nothing.
    ~RawDatabase() { sqlite3_close_v2(m_handle); }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    void exec(const char *sql)
    {
        char *error = nullptr;
        // On failure, prints SQLite's message and the statement. sqlite3_free accepts the null
        // pointer left when there was no error.
        EXPECT_EQ(sqlite3_exec(m_handle, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
        sqlite3_free(error);
    }

    // Every row of `sql`, its columns joined by "|".
    QStringList rows(const char *sql)
    {
        QStringList out;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_handle, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_handle);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                // SQL NULL is shown as the text NULL so it differs from an empty string.
                columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out.append(columns.join(u'|'));
        }
        sqlite3_finalize(statement);
        return out;
    }

    QString value(const char *sql)
    {
        const QStringList all = rows(sql);
        // The first row, or an empty string when the query yields none.
        return all.isEmpty() ? QString() : all.first();
    }

private:
    sqlite3 *m_handle = nullptr;
};

} // namespace ovix::test
