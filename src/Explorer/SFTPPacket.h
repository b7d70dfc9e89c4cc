#pragma once

#include "Explorer/RemoteEntry.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

// SFTP version 3 packet types and limits the client uses.
namespace SFTP {
inline constexpr std::uint8_t kInit = 1;
inline constexpr std::uint8_t kVersion = 2;
inline constexpr std::uint8_t kOpen = 3;
inline constexpr std::uint8_t kClose = 4;
inline constexpr std::uint8_t kRead = 5;
inline constexpr std::uint8_t kOpenDir = 11;
inline constexpr std::uint8_t kReadDir = 12;
inline constexpr std::uint8_t kRealPath = 16;
inline constexpr std::uint8_t kStat = 17;
inline constexpr std::uint8_t kStatus = 101;
inline constexpr std::uint8_t kHandle = 102;
inline constexpr std::uint8_t kData = 103;
inline constexpr std::uint8_t kName = 104;
inline constexpr std::uint8_t kAttrs = 105;

inline constexpr std::uint32_t kStatusOK = 0;
inline constexpr std::uint32_t kStatusEOF = 1;

inline constexpr std::uint32_t kMaximumFrame = 8 * 1024 * 1024;
inline constexpr std::uint32_t kMaximumNames = 100000;
inline constexpr std::uint32_t kMaximumExtended = 1000;

inline constexpr std::uint32_t kTypeMask = 0xF000;
inline constexpr std::uint32_t kTypeFolder = 0x4000;
inline constexpr std::uint32_t kTypeSymlink = 0xA000;

// Strict UTF-8: none when the bytes are not valid UTF-8.
std::optional<QString> decodeStrict(QByteArrayView bytes);
} // namespace SFTP

// The bytes of one SFTP packet and a read position. Writers append
// big-endian integers and length-prefixed strings; every reader advances
// the position and fails as malformed instead of passing the end.
class SFTPPacket
{
public:
    SFTPPacket() = default;
    explicit SFTPPacket(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    SFTPPacket &put8(std::uint8_t value);
    SFTPPacket &put32(std::uint32_t value);
    SFTPPacket &put64(std::uint64_t value);
    SFTPPacket &putString(QByteArrayView bytes);

    const QByteArray &bytes() const { return m_bytes; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    Expected<std::uint8_t, RemoteFailure> byte();
    Expected<std::uint32_t, RemoteFailure> uint32();
    Expected<std::uint64_t, RemoteFailure> uint64();
    Expected<QByteArray, RemoteFailure> blob();
    // An ATTRS structure; its permissions word, 0 when absent.
    Expected<std::uint32_t, RemoteFailure> permissions();
    // The body of a NAME reply (after its type byte), each listable entry
    // appended to `entries` under `parent`. Fails with the too-many message
    // as soon as `entries` would hold more than `capacity`.
    Expected<void, RemoteFailure> names(const QString &parent, QList<RemoteEntry> &entries, qsizetype capacity);

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
};

} // namespace ovix
