#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace ovix {

// Outcome of one secret-store operation, as a signed status: 0 success,
// -25300 no such item, and one fixed negative number of our own for every
// other failure, so that a stored status or a log line names the same cause
// on every run.
enum class SecretStatus : std::int32_t {
    Success = 0,
    NotFound = -25300,
    CouldNotDelete = -26001,
    AccessDeniedByUser = -26002,
    AccessDenied = -26003,
    NoBackend = -26004,
    NotImplemented = -26005,
    OtherError = -26006,
    // The default collection is locked: nothing can be read or written until
    // the user unlocks the session.
    Locked = -26007,
};

inline std::int32_t statusCode(SecretStatus status)
{
    return static_cast<std::int32_t>(status);
}

struct SecretRead {
    SecretStatus status = SecretStatus::OtherError;
    QByteArray data; // set only on success
};

// Items of one service in the user's secret store (the freedesktop Secret
// Service through qtkeychain), each named by an account text. Never falls back
// to a plain file: without a secret store every operation fails.
//
// Main thread only: each operation starts a job on the main thread's event
// loop and resumes its caller there when the job finishes. An operation
// keeps what it needs, so the store object may go before it ends.
class SecretStore
{
public:
    explicit SecretStore(QString service) : m_service(std::move(service)) {}

    QString service() const { return m_service; }

    QCoro::Task<SecretRead> read(QString account) const;
    // Replaces the item's data, creating the item when it is missing.
    QCoro::Task<SecretStatus> write(QString account, QByteArray data) const;
    // Removing a missing item is success.
    QCoro::Task<SecretStatus> remove(QString account) const;
    // Success when the item exists, NotFound when not. Never prompts and never
    // reads the secret: the item is found by its attributes alone, and a
    // locked collection answers Locked without being touched.
    QCoro::Task<SecretStatus> contains(QString account) const;

    // Whether the collection of alias "default" says it is locked; false when
    // the Secret Service cannot tell (absent, no default collection).
    static QCoro::Task<bool> defaultCollectionLocked();

private:
    QString m_service;
};

} // namespace ovix
