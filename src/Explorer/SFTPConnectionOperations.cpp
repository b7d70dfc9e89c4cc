// The four read-only operations of an SFTP connection.

#include "Explorer/FileManagerOrder.h"
#include "Explorer/SFTPConnection.h"

#include <algorithm>

namespace ovix {

namespace {

// A path goes on the wire as its UTF-8 bytes.
SFTPPacket pathPayload(const QString &path)
{
    // One SSH string: a 4-byte big-endian length, then the bytes, so "/tmp" becomes 00 00 00 04
    // followed by its four bytes.
    SFTPPacket payload;
    payload.putString(path.toUtf8());
    return payload;
}

// After a reply's type: a STATUS whose code is EOF. A STATUS with another
// code here (OK where EOF or data were due) breaks the exchange.
bool isEndOfFile(SFTPPacket &reply)
{
    // A reply too short for the code word counts as not EOF, so the callers then fail it as
    // malformed.
    const auto code = reply.uint32();
    return code && *code == SFTP::kStatusEOF;
}

} // namespace

Expected<QByteArray, RemoteFailure> SFTPConnection::openHandle(std::uint8_t type, const SFTPPacket &payload)
{
    auto reply = request(type, payload, AllowEOF::no);
    if (!reply)
        return Unexpected(reply.error());
    // Any first byte other than HANDLE is malformed. A missing type byte reads as 0 and lands here
    // too.
    if (reply->byte().valueOr(0) != SFTP::kHandle)
        return Unexpected(RemoteFailure::malformed());
    // The handle stays raw bytes and is echoed unchanged in READ, READDIR and CLOSE.
    return reply->blob();
}

void SFTPConnection::closeHandle(const QByteArray &handle)
{
    SFTPPacket payload;
    payload.putString(handle);
    // The operation's own outcome stands whatever CLOSE answers.
    (void)request(SFTP::kClose, payload, AllowEOF::no);
}

Expected<QString, RemoteFailure> SFTPConnection::canonical(const QString &path)
{
    // An empty path asks the server to resolve ".", its starting folder.
    auto reply = request(SFTP::kRealPath, pathPayload(path.isEmpty() ? QStringLiteral(".") : path), AllowEOF::no);
    if (!reply)
        return Unexpected(reply.error());
    if (reply->byte().valueOr(0) != SFTP::kName)
        return Unexpected(RemoteFailure::malformed());
    // A NAME reply with zero names gives nothing to return. Only the first name's filename is
    // used; its longname and attributes are left unread.
    const auto count = reply->uint32();
    if (!count || *count == 0)
        return Unexpected(RemoteFailure::malformed());
    const auto filename = reply->blob();
    if (!filename)
        return Unexpected(filename.error());
    // Strict decoding: a name that is not valid UTF-8 fails instead of becoming a different,
    // repaired path.
    std::optional<QString> text = SFTP::decodeStrict(*filename);
    if (!text)
        return Unexpected(RemoteFailure::malformed());
    return *std::move(text);
}

Expected<RemoteListing, RemoteFailure> SFTPConnection::list(const QString &path)
{
    // The folder is canonicalised first, so entry paths are built under the server's absolute
    // form, and the listing reports that form.
    auto folder = canonical(path);
    if (!folder)
        return Unexpected(folder.error());
    const auto handle = openHandle(SFTP::kOpenDir, pathPayload(*folder));
    if (!handle)
        return Unexpected(handle.error());

    RemoteListing listing{*folder, {}};
    // READDIR repeats on the same handle. Each NAME batch appends to the entries until a STATUS
    // with EOF ends the folder.
    const auto readAll = [&]() -> Expected<void, RemoteFailure> {
        SFTPPacket payload;
        payload.putString(*handle);
        for (;;) {
            auto reply = request(SFTP::kReadDir, payload, AllowEOF::yes);
            if (!reply)
                return Unexpected(reply.error());
            const auto type = reply->byte();
            if (*type == SFTP::kName) {
                if (auto added = reply->names(listing.path, listing.entries, kMaximumEntries); !added)
                    return added;
            } else if (*type == SFTP::kStatus && isEndOfFile(*reply)) {
                return {};
            } else {
                return Unexpected(RemoteFailure::malformed());
            }
        }
    };
    // The loop runs in a lambda, so closeHandle runs after every exit path before any error is
    // returned.
    const auto read = readAll();
    closeHandle(*handle);
    if (!read)
        return Unexpected(read.error());

    const FileManagerOrder order;
    // stable_sort keeps the server's order for entries the order treats as equal.
    std::stable_sort(listing.entries.begin(), listing.entries.end(), [&](const RemoteEntry &a, const RemoteEntry &b) {
        return order.lessThan(a.isDirectory, a.name, b.isDirectory, b.name);
    });
    return listing;
}

Expected<bool, RemoteFailure> SFTPConnection::resolvesToDirectory(const QString &path)
{
    // STAT follows symbolic links, so a link to a folder answers true.
    auto reply = request(SFTP::kStat, pathPayload(path), AllowEOF::no);
    if (!reply)
        return Unexpected(reply.error());
    if (reply->byte().valueOr(0) != SFTP::kAttrs)
        return Unexpected(RemoteFailure::malformed());
    // Attributes without a permissions word give 0, whose type bits match no folder, so the answer
    // is false.
    const auto mode = reply->permissions();
    if (!mode)
        return Unexpected(mode.error());
    // Only the type bits count: mode 040755 masked with 0xF000 is 0x4000, a folder.
    return (*mode & SFTP::kTypeMask) == SFTP::kTypeFolder;
}

Expected<QString, RemoteFailure> SFTPConnection::preview(const QString &path)
{
    SFTPPacket open = pathPayload(path);
    // The OPEN payload is the filename, pflags 1 (read), then an attrs structure whose flags word
    // 0 carries no fields.
    open.put32(1).put32(0); // read only; no attributes
    const auto handle = openHandle(SFTP::kOpen, open);
    if (!handle)
        return Unexpected(handle.error());

    QByteArray data;
    const auto readAll = [&]() -> Expected<void, RemoteFailure> {
        for (;;) {
            SFTPPacket payload;
            // The offset is the byte count so far. After chunks of 32768 and 10000 bytes, the
            // third READ starts at 42768.
            payload.putString(*handle).put64(std::uint64_t(data.size())).put32(kReadLength);
            auto reply = request(SFTP::kRead, payload, AllowEOF::yes);
            if (!reply)
                return Unexpected(reply.error());
            const auto type = reply->byte();
            if (*type == SFTP::kData) {
                const auto chunk = reply->blob();
                if (!chunk)
                    return Unexpected(chunk.error());
                // An empty DATA reply would leave the offset unchanged and repeat forever, so it
                // is rejected.
                if (chunk->isEmpty())
                    return Unexpected(RemoteFailure::malformed());
                data += *chunk;
                // Checked after appending: a file of exactly kMaximumPreview bytes passes, and one
                // byte more fails.
                if (data.size() > kMaximumPreview)
                    return Unexpected(RemoteFailure::previewTooLarge());
            } else if (*type == SFTP::kStatus && isEndOfFile(*reply)) {
                return {};
            } else {
                return Unexpected(RemoteFailure::malformed());
            }
        }
    };
    const auto read = readAll();
    closeHandle(*handle);
    if (!read)
        return Unexpected(read.error());

    // A NUL byte is valid UTF-8, so it is tested separately to keep binary files out.
    if (data.contains('\0'))
        return Unexpected(RemoteFailure::previewNotText());
    std::optional<QString> text = SFTP::decodeStrict(data);
    if (!text)
        return Unexpected(RemoteFailure::previewNotText());
    return *std::move(text);
}

} // namespace ovix
