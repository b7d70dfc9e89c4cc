/*
 * Lists a local folder and reads a file's text for preview, working on the raw bytes of each path.
 * entries takes names and attributes from the file manager, builds each ExplorerEntry and sorts
 * the entries through collation keys made once, folders first. preview checks the item with lstat
 * and passes it to readPreviewText, which opens it without following links or blocking, checks the
 * open descriptor again and reads a bounded, NUL-free UTF-8 text. Failures are either a refusal
 * carrying an ExplorerError or a POSIX error wrapped with the step and the path.
 */
#include "Explorer/ExplorerReader.h"

#include "Explorer/FileManagerOrder.h"
#include "Support/RawText.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix::ExplorerReader {

namespace {

// Strict UTF-8: none when any sequence is invalid.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // One call covers all the bytes; a leading byte-order mark stays in the text instead of being
    // skipped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString hexBytes(const QByteArray &bytes)
{
    // Lower-case hex joined by ":", so the bytes 0xFF 0x41 give "ff:41".
    return QString::fromLatin1(bytes.toHex(':'));
}

PreviewFailure refusal(ExplorerError error)
{
    return PreviewFailure{error};
}

PreviewFailure systemFailure(int errnum, const QString &step, const QByteArray &path)
{
    const ChainedError cause = ChainedError::posix(errnum);
    // The message names the step, the path decoded as the file system encodes it, and the POSIX
    // description, and keeps the POSIX error as its cause.
    return PreviewFailure{ChainedError::other(
        0, QStringLiteral("%1 “%2”: %3").arg(step, QFile::decodeName(path), cause.description()), cause)};
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd); // a close error changes nothing that was read
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Expected<QList<ExplorerEntry>, ChainedError> entries(const QString &path, bool showHidden,
                                                     const ExplorerFileManager &fileManager)
{
    const QByteArray folder = rawtext::encode(path);
    auto names = fileManager.contents(folder);
    if (!names)
        return Unexpected(names.error());

    // Exactly one slash goes between the folder and each name, also for "/".
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    const QString textPrefix = rawtext::decode(prefix);
    // Each name's collation key is made once; collating the names at every
    // comparison costs more than the sort itself.
    const FileManagerOrder order;
    struct SortItem {
        bool folderLike;
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<SortItem> items;
    items.reserve(names->size());
    QList<ExplorerEntry> list;
    list.reserve(qsizetype(names->size()));
    for (const QByteArray &name : *names) {
        // Hidden names are skipped before their attributes are read, so an unreadable hidden item
        // cannot fail a listing that does not show it.
        if (!showHidden && name.startsWith('.'))
            continue;
        const QByteArray itemPath = prefix + name;
        const auto attributes = fileManager.attributes(itemPath);
        if (!attributes)
            return Unexpected(attributes.error());

        ExplorerEntry entry;
        entry.isSymbolicLink = attributes->isSymbolicLink;
        // A link is never a directory here, even when it points at one; linksToDirectory records
        // that by following the link.
        entry.isDirectory = attributes->isDirectory && !attributes->isSymbolicLink;
        entry.linksToDirectory = attributes->isSymbolicLink && fileManager.isFolderFollowingLinks(itemPath);
        const auto decoded = decodeUtf8(name);
        entry.hasLossyName = !decoded;
        // A name that is not UTF-8 keeps its bytes, and so shows escaped as
        // the tab's folder does.
        const QString shown = decoded ? *decoded : rawtext::decode(name);
        const QString text = textPrefix + shown;
        entry.url = QUrl::fromLocalFile(text);
        // Undecodable names get a NUL and their hex bytes, so two names that decode alike keep
        // distinct ids.
        entry.id = decoded ? text : text + QChar(0) + hexBytes(name);
        // The index is the entry's position before the append, which the sorted pass uses to find
        // it again.
        items.push_back({entry.isFolderLike(), order.sortKey(shown), list.size()});
        list.append(std::move(entry));
    }

    // Folder-like items come first, then items ordered by key; stable_sort keeps the folder's own
    // order for equal keys.
    std::stable_sort(items.begin(), items.end(), [](const SortItem &left, const SortItem &right) {
        if (left.folderLike != right.folderLike)
            return left.folderLike;
        return left.key.compare(right.key) < 0;
    });
    QList<ExplorerEntry> sorted;
    sorted.reserve(list.size());
    for (const SortItem &item : items)
        sorted.append(std::move(list[item.index]));
    return sorted;
}

Expected<QString, PreviewFailure> preview(const QUrl &file)
{
    const QByteArray path = rawtext::encode(file.toLocalFile());
    struct stat status {};
    // lstat sees a link itself, so S_ISREG refuses it instead of following it.
    if (::lstat(path.constData(), &status) != 0)
        return Unexpected(systemFailure(errno, QStringLiteral("Não foi possível ler os atributos de"), path));
    if (!S_ISREG(status.st_mode))
        return Unexpected(refusal(ExplorerError::unsupported));
    if (status.st_size > kPreviewLimit)
        return Unexpected(refusal(ExplorerError::tooLarge));
    return readPreviewText(path);
}

Expected<QString, PreviewFailure> readPreviewText(const QByteArray &path)
{
    // O_NOFOLLOW fails with ELOOP on a link, and O_NONBLOCK lets a FIFO open without waiting for a
    // writer.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // The item became a link since its attributes were read: a link is
        // refused, not an error.
        if (errno == ELOOP)
            return Unexpected(refusal(ExplorerError::unsupported));
        return Unexpected(systemFailure(errno, QStringLiteral("Não foi possível abrir"), path));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return Unexpected(systemFailure(errno, QStringLiteral("Não foi possível ler os atributos de"), path));
    if (!S_ISREG(status.st_mode))
        return Unexpected(refusal(ExplorerError::unsupported));
    if (status.st_size > kPreviewLimit)
        return Unexpected(refusal(ExplorerError::tooLarge));

    // One byte past the limit tells a file that grew since fstat.
    QByteArray bytes(kPreviewLimit + 1, Qt::Uninitialized);
    qsizetype total = 0;
    // Reads until the buffer is full or the file ends; short reads continue and EINTR retries. A
    // file that grew to 1,048,577 bytes fills the buffer and is refused as too large.
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + total, std::size_t(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Unexpected(systemFailure(errno, QStringLiteral("Não foi possível ler"), path));
        }
        if (n == 0)
            break;
        total += n;
    }
    bytes.truncate(total);
    if (total > kPreviewLimit)
        return Unexpected(refusal(ExplorerError::tooLarge));
    // A NUL marks the file as binary even when its bytes are valid UTF-8.
    if (bytes.contains('\0'))
        return Unexpected(refusal(ExplorerError::unsupported));
    auto text = decodeUtf8(bytes);
    if (!text)
        return Unexpected(refusal(ExplorerError::unsupported));
    return *text;
}

} // namespace ovix::ExplorerReader
