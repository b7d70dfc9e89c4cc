/*
 * Serves OSC 5522 clipboard requests. handle parses the ':'-separated key=value metadata and the
 * data after the first ';', then dispatches on the type. A read is answered at once with OK, DATA
 * and DONE packets, or with a single error packet. A write spans several payloads: "write" opens
 * m_write, "wdata" and "walias" add content and aliases, and an empty wdata ends it through
 * finishWrite, which asks the delegate for permission and writes. failWrite marks the pending
 * write failed, so its later packets are ignored until the next "write".
 */
#include "Engine/Widget/ClipboardProtocol.h"

namespace ovix::engine {

namespace {

std::optional<QByteArray> decodeBase64(const QByteArray &encoded)
{
    // Invalid Base64 yields nullopt, which callers answer with EINVAL.
    auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Ids are echoed back, so only the characters the protocol allows survive.
QByteArray sanitizeId(const QByteArray &id)
{
    // Every other byte is dropped, so ':' or ';' in an id cannot add fields to a reply. Example:
    // "a:b;c" becomes "abc".
    QByteArray out;
    for (char c : id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '+' || c == '.')
            out.append(c);
    }
    return out;
}

QByteArray packet(const QByteArray &type, const QByteArray &status, const QByteArray &id,
                  const QByteArray &extra = {}, const QByteArray &data = {})
{
    // Replies take the form ESC ] 5522 ; type=T:status=S[:extra][:id=I][;data] ESC \, with empty
    // parts left out.
    QByteArray out = "\x1b]5522;type=" + type + ":status=" + status;
    if (!extra.isEmpty())
        out += ':' + extra;
    if (!id.isEmpty())
        out += ":id=" + id;
    if (!data.isEmpty())
        out += ';' + data;
    out += "\x1b\\";
    return out;
}

QStringList splitTypes(const QByteArray &decoded)
{
    // The MIME types are space-separated; repeated spaces give no empty entries.
    return QString::fromUtf8(decoded).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

std::optional<ClipboardProtocol::Request> ClipboardProtocol::parse(const QByteArray &payload)
{
    Request request;
    // Only the first ';' splits; any later ';' stays in the data.
    const qsizetype split = payload.indexOf(';');
    const QByteArray metadata = split < 0 ? payload : payload.left(split);
    request.data = split < 0 ? QByteArray() : payload.mid(split + 1);
    for (const QByteArray &pair : metadata.split(':')) {
        // Pairs without '=' and unknown keys are ignored, a repeated key keeps its last value, and
        // any loc other than "primary" means the clipboard.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = pair.left(eq);
        const QByteArray value = pair.mid(eq + 1);
        if (key == "type")
            request.type = value;
        else if (key == "id")
            request.id = sanitizeId(value);
        else if (key == "mime")
            request.mime = value;
        else if (key == "loc")
            request.location = value == "primary" ? ClipboardLocation::Primary : ClipboardLocation::Clipboard;
    }
    if (request.type.isEmpty())
        return std::nullopt;
    // An alias packet may carry its target as a field of its own.
    if (!request.mime && request.data.startsWith("mime=")) {
        const qsizetype end = request.data.indexOf(';');
        request.mime = request.data.mid(5, end < 0 ? -1 : end - 5);
        request.data = end < 0 ? QByteArray() : request.data.mid(end + 1);
    }
    return request;
}

QList<QByteArray> ClipboardProtocol::handle(const QByteArray &payload, TerminalDelegate &delegate)
{
    const std::optional<Request> request = parse(payload);
    if (!request)
        return {};
    if (request->type == "read")
        return read(*request, delegate);
    if (request->type == "write") {
        // A new write replaces any pending one and discards its content; with no capabilities it
        // fails at once, so its data packets are ignored.
        m_write = PendingWrite{request->location, request->id, {}, {}, 0, false};
        if (delegate.clipboardCapabilities().isEmpty())
            return {failWrite("ENOSYS")};
        return {};
    }
    if (request->type == "wdata" || request->type == "walias")
        return writeData(*request, delegate);
    // Unknown types get no reply.
    return {};
}

QList<QByteArray> ClipboardProtocol::read(const Request &request, TerminalDelegate &delegate)
{
    const QByteArray type("read");
    const QStringList capabilities = delegate.clipboardCapabilities();
    // The checks run in this order, each answered with one error packet: no capabilities, bad
    // Base64, then no list of available types.
    if (capabilities.isEmpty())
        return {packet(type, "ENOSYS", request.id)};
    const std::optional<QByteArray> decoded = decodeBase64(request.data);
    if (!decoded)
        return {packet(type, "EINVAL", request.id)};
    const QStringList wanted = splitTypes(*decoded);
    const std::optional<QStringList> available = delegate.clipboardAvailableTypes(request.location);
    if (!available)
        return {packet(type, "ENOSYS", request.id)};

    QList<QByteArray> replies;
    // Listing the types needs no permission: asking twice for one paste
    // (types, then data) would only train users to click through.
    if (wanted == QStringList{QStringLiteral(".")}) {
        // Asking for exactly "." lists the available types in one DATA packet whose mime field is
        // ".".
        replies << packet(type, "OK", request.id);
        replies << packet(type, "DATA", request.id, "mime=" + QByteArray(".").toBase64(),
                          available->join(QLatin1Char(' ')).toUtf8().toBase64());
        replies << packet(type, "DONE", request.id);
        return replies;
    }
    if (!delegate.clipboardPermission(ClipboardAccess::Read, request.location))
        return {packet(type, "EPERM", request.id)};

    replies << packet(type, "OK", request.id);
    // A type must be both supported and on offer; other types and failed reads are skipped, and
    // DONE still follows.
    for (const QString &mime : wanted) {
        if (!capabilities.contains(mime) || !available->contains(mime))
            continue;
        const std::optional<QByteArray> data = delegate.clipboardReadType(request.location, mime);
        if (!data)
            continue;
        const QByteArray mimeField = "mime=" + mime.toUtf8().toBase64();
        // Content is sent in 4096-byte raw chunks, and `at == 0` makes empty content one empty
        // DATA packet. Example: 10000 bytes give packets of 4096, 4096 and 1808 bytes.
        for (qsizetype at = 0; at < data->size() || at == 0; at += kChunkBytes) {
            replies << packet(type, "DATA", request.id, mimeField, data->mid(at, kChunkBytes).toBase64());
            if (data->isEmpty())
                break;
        }
    }
    replies << packet(type, "DONE", request.id);
    return replies;
}

QList<QByteArray> ClipboardProtocol::writeData(const Request &request, TerminalDelegate &delegate)
{
    // Packets outside a write, or after a failed one, are ignored until the
    // next write starts.
    if (!m_write || m_write->failed)
        return {};
    // A wdata with neither mime nor data ends the write.
    if (request.type == "wdata" && !request.mime && request.data.isEmpty())
        return finishWrite(delegate);

    const std::optional<QByteArray> mime = decodeBase64(request.mime.value_or(QByteArray()));
    const std::optional<QByteArray> data = decodeBase64(request.data);
    // A missing or empty mime, or bad Base64 in either field, fails the whole write.
    if (!mime || !data || mime->isEmpty())
        return {failWrite("EINVAL")};
    const QString mimeType = QString::fromUtf8(*mime);

    if (request.type == "walias") {
        m_write->aliases.append({mimeType, splitTypes(*data)});
        return {};
    }
    // The limit counts decoded bytes over all wdata packets of the write.
    m_write->bytes += data->size();
    if (m_write->bytes > kMaxWriteBytes)
        return {failWrite("EIO")};
    ClipboardContent &content = m_write->content;
    // Consecutive packets of one type join one entry; the same type after a different type starts
    // a second entry.
    if (!content.empty() && content.back().first == mimeType)
        content.back().second += *data;
    else
        content.emplace_back(mimeType, *data);
    return {};
}

QList<QByteArray> ClipboardProtocol::finishWrite(TerminalDelegate &delegate)
{
    // m_write is cleared first, so every outcome leaves no write pending.
    PendingWrite write = std::move(*m_write);
    m_write.reset();
    const QByteArray type("write");

    for (const auto &[target, aliases] : std::as_const(write.aliases)) {
        // Iterates a copy because aliases are appended to write.content; each entry of the target
        // type gets one copy per alias name.
        for (const auto &[mime, data] : ClipboardContent(write.content)) {
            if (mime != target)
                continue;
            for (const QString &alias : aliases)
                write.content.emplace_back(alias, data);
        }
    }
    const QStringList capabilities = delegate.clipboardCapabilities();
    // Types the delegate cannot take are dropped without notice; ENOSYS comes only when none
    // remain.
    std::erase_if(write.content, [&](const auto &entry) { return !capabilities.contains(entry.first); });
    if (write.content.empty())
        return {packet(type, "ENOSYS", write.id)};
    if (!delegate.clipboardPermission(ClipboardAccess::Write, write.location))
        return {packet(type, "EPERM", write.id)};

    // Permission is asked only once the content is known to be writable; the delegate's result
    // maps to DONE, ENOSYS or EPERM.
    switch (delegate.clipboardWriteContent(write.location, write.content)) {
    case ClipboardWriteResult::Written:
        return {packet(type, "DONE", write.id)};
    case ClipboardWriteResult::Unsupported:
        return {packet(type, "ENOSYS", write.id)};
    case ClipboardWriteResult::Denied:
        return {packet(type, "EPERM", write.id)};
    }
    return {};
}

QByteArray ClipboardProtocol::failWrite(const QByteArray &status)
{
    // Requires a pending write. The content is cleared to free memory, and the failed flag stops
    // later wdata from adding to it.
    m_write->failed = true;
    m_write->content.clear();
    return packet("write", status, m_write->id);
}

} // namespace ovix::engine
