#pragma once

#include "History/HistoryStore.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace ovix::sqlite {

// One compiled statement, finalized when it goes. Texts are bound as
// NUL-terminated UTF-8 that SQLite copies, so a text ends at its first NUL.
// Used on one thread at a time, like its connection.
class Statement
{
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    void bind(int index, const QString &text);
    // Bytes bound as text as they stand (they need not be valid UTF-8).
    void bindUtf8(int index, const QByteArray &bytes);
    void bind(int index, const QUuid &uuid); // the upper-case 36-character form
    void bind(int index, double value);
    void bindInt(int index, std::int32_t value);
    void bindInt64(int index, std::int64_t value);
    // The exit status, or NULL without one.
    void bind(int index, const std::optional<std::int32_t> &value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    // A NULL column reads as the empty text.
    QString text(int column) const;
    double real(int column) const;
    std::int32_t int32(int column) const;
    std::int64_t int64(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};

// One open connection, closed when it goes. Every failure is a HistoryError
// with the Portuguese text of the connection's last result code; SQLite's own
// message goes to the log.
class Connection
{
public:
    static constexpr int kBusyTimeoutMs = 2000;

    // sqlite3_open_v2 with `flags`; a failure closes whatever SQLite opened.
    static Expected<Connection, HistoryError> open(const QString &path, int flags);

    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    Expected<void, HistoryError> execute(const QByteArray &sql);
    Expected<Statement, HistoryError> prepare(const QByteArray &sql);
    // Runs "ROLLBACK;", whose own failure is of no interest to the caller.
    void rollback();

    HistoryError lastError() const;
    std::int64_t changes() const;

private:
    explicit Connection(sqlite3 *handle)
        : m_handle(handle)
    {
    }
    void close();

    sqlite3 *m_handle = nullptr;
};

} // namespace ovix::sqlite
