/*
 * Wraps the SQLite C handles in two move-only owners: Connection holds an open database and
 * Statement holds one prepared statement made from it. A caller opens a Connection, prepares a
 * Statement, binds parameters, steps until SQLITE_DONE while reading columns, and resets before
 * reusing it. Every failure becomes a HistoryError built by errorOf from the handle's extended
 * result code and system errno. Moved-from objects hold null handles, so their destructors and
 * close do nothing.
 */
#include "History/SqliteConnection.h"

#include "History/SqliteErrorText.h"
#include "Support/Log.h"
#include "Support/RawText.h"
#include "Support/Uuid.h"

#include <sqlite3.h>

#include <utility>

namespace ovix::sqlite {

namespace {

// SQLite's own message goes to the log; the user reads the Portuguese one.
HistoryError errorOf(sqlite3 *handle)
{
    // The extended code keeps the detail bits; errorText and systemErrorOf reduce it to the
    // primary code themselves.
    const int code = sqlite3_extended_errcode(handle);
    // The operating system's errno from the most recent failed I/O on this handle, or 0.
    const int system = sqlite3_system_errno(handle);
    qCDebug(lcDataFolder, "SQLite: %s (%d, errno %d)", sqlite3_errmsg(handle), code, system);
    return {errorText(code, system), systemErrorOf(code, system)};
}

} // namespace

Statement::Statement(Statement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held now is finalized before the other one is taken; the self check above
        // keeps a self-move from finalizing the statement it would take.
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::bind(int index, const QString &text)
{
    // A folder or command that is not UTF-8 is stored as its real bytes.
    const QByteArray utf8 = rawtext::encode(text);
    // Length -1 makes SQLite read up to the first NUL, and SQLITE_TRANSIENT makes it copy the
    // bytes at once, since utf8 is destroyed when this returns.
    sqlite3_bind_text(m_statement, index, utf8.constData(), -1, SQLITE_TRANSIENT);
}

void Statement::bindUtf8(int index, const QByteArray &bytes)
{
    // The explicit size binds every byte of the array, NULs included.
    sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int index, const QUuid &uuid)
{
    bind(index, uuidText(uuid));
}

void Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
}

void Statement::bindInt(int index, std::int32_t value)
{
    sqlite3_bind_int(m_statement, index, value);
}

void Statement::bindInt64(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void Statement::bind(int index, const std::optional<std::int32_t> &value)
{
    // An empty optional binds SQL NULL instead of a number.
    if (value)
        sqlite3_bind_int(m_statement, index, *value);
    else
        sqlite3_bind_null(m_statement, index);
}

int Statement::step()
{
    return sqlite3_step(m_statement);
}

void Statement::reset()
{
    // Rewinds the statement so it can be stepped again; clear_bindings sets every parameter back
    // to NULL, so one not bound again on the next use reads NULL, not the previous value.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

QString Statement::text(int column) const
{
    // SQLite returns a null pointer for a NULL column, which becomes the empty QString.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    // Calling column_bytes after column_text gives the byte length of that same text, so decode
    // sees the exact bytes, NULs included.
    return rawtext::decode(QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)));
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::int32_t Statement::int32(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool Statement::isNull(int column) const
{
    // int32, int64 and real read NULL as 0, so this is the only way to tell the two apart.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

Expected<Connection, HistoryError> Connection::open(const QString &path, int flags)
{
    sqlite3 *handle = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &handle, flags, nullptr) != SQLITE_OK) {
        HistoryError error{QStringLiteral("não foi possível abrir o histórico")};
        // On failure SQLite usually still hands back a handle that carries the error code and must
        // be closed; a null handle keeps the generic text.
        if (handle) {
            error = errorOf(handle);
            sqlite3_close_v2(handle);
        }
        return Unexpected(std::move(error));
    }
    // A database locked by another connection is retried for up to kBusyTimeoutMs before the call
    // fails with SQLITE_BUSY.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return Connection(handle);
}

Connection::Connection(Connection &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        // This object's own handle is closed before the other's is taken.
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    // sqlite3_close_v2 leaves the database open until every Statement made from it is finalized,
    // so statements may outlive their Connection.
    if (m_handle)
        sqlite3_close_v2(std::exchange(m_handle, nullptr));
}

Expected<void, HistoryError> Connection::execute(const QByteArray &sql)
{
    // sqlite3_exec runs each semicolon-separated statement in turn and stops at the first that
    // fails.
    if (sqlite3_exec(m_handle, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Unexpected(lastError());
    return {};
}

Expected<Statement, HistoryError> Connection::prepare(const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    // SQLITE_OK with a null statement happens when sql holds only whitespace or comments; it is
    // treated as a failure too.
    if (sqlite3_prepare_v2(m_handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return Unexpected(lastError());
    }
    return Statement(statement);
}

void Connection::rollback()
{
    sqlite3_exec(m_handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

HistoryError Connection::lastError() const
{
    return errorOf(m_handle);
}

std::int64_t Connection::changes() const
{
    // Rows changed by the most recent INSERT, UPDATE or DELETE completed on this connection.
    return sqlite3_changes(m_handle);
}

} // namespace ovix::sqlite
