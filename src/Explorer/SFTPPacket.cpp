/*
 * Encodes and decodes SFTP version 3 packet bodies. Writers append big-endian integers and
 * length-prefixed strings to m_bytes. Readers consume from m_position and report malformed rather
 * than pass the end, so a reply is parsed by calling readers in the order its fields appear.
 * permissions() walks an ATTRS structure and keeps only the mode word. names() turns a NAME reply
 * into RemoteEntry values by chaining blob() and permissions() for each entry. decodeStrict is the
 * UTF-8 check used for names and previews.
 */
#include "Explorer/SFTPPacket.h"

#include <QStringDecoder>

namespace ovix {

namespace {

// ATTRS flag bits. Their fields follow in this bit order: size (8 bytes), uid and gid (4 each),
// permissions (4), atime and mtime (4 each), then extended pairs.
constexpr std::uint32_t kAttrSize = 0x1;
constexpr std::uint32_t kAttrUidGid = 0x2;
constexpr std::uint32_t kAttrPermissions = 0x4;
constexpr std::uint32_t kAttrTimes = 0x8;
constexpr std::uint32_t kAttrExtended = 0x80000000;
// A flag outside this set would announce fields of unknown size, so permissions() rejects any
// packet that sets one.
constexpr std::uint32_t kAttrKnown = kAttrSize | kAttrUidGid | kAttrPermissions | kAttrTimes | kAttrExtended;

// "66:a:ff": each byte in lower-case hex without leading zeros.
QString hexBytes(const QByteArray &bytes)
{
    QString text;
    // At most three characters per byte: two hex digits and a colon.
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += u':';
        // The quint8 cast keeps bytes above 0x7F from turning negative, so 0xFF prints as "ff".
        text += QString::number(quint8(bytes[i]), 16);
    }
    return text;
}

} // namespace

std::optional<QString> SFTP::decodeStrict(QByteArrayView bytes)
{
    // QString::fromUtf8 repairs silently; the decoder reports what it met.
    // A leading byte-order mark is part of the text, not a marker.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless makes an incomplete sequence at the end an error instead of a pending state, so a
    // name or file cut inside a character fails.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

SFTPPacket &SFTPPacket::put8(std::uint8_t value)
{
    m_bytes.append(char(value));
    return *this;
}

SFTPPacket &SFTPPacket::put32(std::uint32_t value)
{
    // Big-endian: 0x01020304 goes out as the bytes 01 02 03 04.
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    m_bytes.append(bytes, 4);
    return *this;
}

SFTPPacket &SFTPPacket::put64(std::uint64_t value)
{
    // High word first, so the 64-bit value stays big-endian.
    put32(std::uint32_t(value >> 32));
    return put32(std::uint32_t(value));
}

SFTPPacket &SFTPPacket::putString(QByteArrayView bytes)
{
    // The length prefix is the byte count, not a character count.
    put32(std::uint32_t(bytes.size()));
    m_bytes.append(bytes);
    return *this;
}

Expected<std::uint8_t, RemoteFailure> SFTPPacket::byte()
{
    if (remaining() < 1)
        return Unexpected(RemoteFailure::malformed());
    // The unsigned cast keeps bytes 128 to 255 from sign-extending.
    return std::uint8_t(m_bytes[m_position++]);
}

Expected<std::uint32_t, RemoteFailure> SFTPPacket::uint32()
{
    if (remaining() < 4)
        return Unexpected(RemoteFailure::malformed());
    // Unsigned bytes keep the shifts from carrying sign bits into the high word.
    const auto *data = reinterpret_cast<const unsigned char *>(m_bytes.constData() + m_position);
    m_position += 4;
    return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) | (std::uint32_t(data[2]) << 8)
        | std::uint32_t(data[3]);
}

Expected<std::uint64_t, RemoteFailure> SFTPPacket::uint64()
{
    const auto high = uint32();
    if (!high)
        return Unexpected(high.error());
    const auto low = uint32();
    if (!low)
        return Unexpected(low.error());
    return (std::uint64_t(*high) << 32) | *low;
}

Expected<QByteArray, RemoteFailure> SFTPPacket::blob()
{
    const auto length = uint32();
    if (!length)
        return Unexpected(length.error());
    // Compared in 64 bits so a length near 2^32 cannot wrap. A length beyond the rest of the
    // packet is malformed.
    if (std::uint64_t(*length) > std::uint64_t(remaining()))
        return Unexpected(RemoteFailure::malformed());
    QByteArray bytes = m_bytes.mid(m_position, qsizetype(*length));
    m_position += qsizetype(*length);
    return bytes;
}

Expected<std::uint32_t, RemoteFailure> SFTPPacket::permissions()
{
    const auto flags = uint32();
    if (!flags)
        return Unexpected(flags.error());
    if ((*flags & ~kAttrKnown) != 0)
        return Unexpected(RemoteFailure::malformed());
    // Fields follow in the order of their flag bits; only the
    // permissions word is kept.
    const auto skip = [this](qsizetype bytes) -> bool {
        if (remaining() < bytes)
            return false;
        m_position += bytes;
        return true;
    };
    // Size is one 64-bit word and uid/gid are two 32-bit words, so each takes 8 bytes.
    if ((*flags & kAttrSize) && !skip(8))
        return Unexpected(RemoteFailure::malformed());
    if ((*flags & kAttrUidGid) && !skip(8))
        return Unexpected(RemoteFailure::malformed());
    std::uint32_t permissions = 0;
    if (*flags & kAttrPermissions) {
        const auto word = uint32();
        if (!word)
            return Unexpected(word.error());
        permissions = *word;
    }
    // atime and mtime, two 32-bit words.
    if ((*flags & kAttrTimes) && !skip(8))
        return Unexpected(RemoteFailure::malformed());
    if (*flags & kAttrExtended) {
        const auto count = uint32();
        if (!count)
            return Unexpected(count.error());
        // Bounds the loop below so a huge count cannot spin it. Each extension is a name string
        // and a data string, hence count times two. The bound of 1000 keeps the product far from
        // overflow.
        if (*count > SFTP::kMaximumExtended)
            return Unexpected(RemoteFailure::malformed());
        for (std::uint32_t i = 0; i < *count * 2; ++i) {
            if (const auto field = blob(); !field)
                return Unexpected(field.error());
        }
    }
    return permissions;
}

Expected<void, RemoteFailure> SFTPPacket::names(const QString &parent, QList<RemoteEntry> &entries,
                                                qsizetype capacity)
{
    const auto count = uint32();
    if (!count)
        return Unexpected(count.error());
    if (*count > SFTP::kMaximumNames)
        return Unexpected(RemoteFailure::malformed());
    // The root already ends in a slash, so "/" with "etc" gives "/etc", and "/home" with "a" gives
    // "/home/a".
    const QString prefix = parent == u'/' ? parent : parent + u'/';
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto filename = blob();
        if (!filename)
            return Unexpected(filename.error());
        // The longname is read only to move past it.
        if (const auto longname = blob(); !longname)
            return Unexpected(longname.error());
        const auto mode = permissions();
        if (!mode)
            return Unexpected(mode.error());

        RemoteEntry entry;
        entry.name = QString::fromUtf8(*filename);
        // Dot entries and names holding a slash or NUL are dropped only after their fields are
        // consumed, so the next entry still parses. They do not count against capacity.
        if (entry.name == u"." || entry.name == u".." || entry.name.contains(u'/') || entry.name.contains(QChar(0)))
            continue;
        // Checked before appending, so the list never holds more than capacity. Because it counts
        // the running list, the limit spans all READDIR batches of a listing.
        if (entries.size() >= capacity)
            return Unexpected(RemoteFailure::tooManyEntries());
        entry.path = prefix + entry.name;
        entry.isDirectory = (*mode & SFTP::kTypeMask) == SFTP::kTypeFolder;
        entry.isSymlink = (*mode & SFTP::kTypeMask) == SFTP::kTypeSymlink;
        // fromUtf8 replaces invalid bytes, so a name whose re-encoding differs from the wire bytes
        // is marked lossy.
        entry.hasLossyName = entry.name.toUtf8() != *filename;
        // Two lossy names can display alike. Appending a NUL and the raw bytes in hex keeps their
        // ids apart, e.g. bytes 66 FF give path, NUL, "66:ff".
        entry.id = entry.hasLossyName ? entry.path + QChar(0) + hexBytes(*filename) : entry.path;
        entries.append(std::move(entry));
    }
    return {};
}

} // namespace ovix
