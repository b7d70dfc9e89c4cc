/*
 * Keeps the user's manual completions in memory and writes every change to a JSON file. Each
 * mutator copies m_entries and edits the copy. It then passes the copy to setEntries, which emits
 * entriesChanged only when the list differs canonically, and calls save. load runs once, from the
 * constructor. If the file is there but cannot be read or decoded, m_readFailed blocks every later
 * save so the file stays untouched, and the failure shows through setError. bestMatch and
 * addMissing compare commands by their normalized first line.
 */
#include "History/CustomCompletionStore.h"

#include "History/CanonicalText.h"
#include "Support/Json.h"
#include "Support/OVIXPaths.h"
#include "Support/PrivateFiles.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace ovix {

namespace {

const QString kReadFailure =
    QStringLiteral("Não foi possível ler as sugestões manuais; o arquivo foi mantido como está.");
const QString kSaveFailure = QStringLiteral("Não foi possível salvar as sugestões manuais: ");

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF through CR (line feed, vertical tab, form feed, carriage return), NEL, and the Unicode
    // line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool sameCompletion(const CustomCompletion &a, const CustomCompletion &b)
{
    // Compared canonically, so swapping an NFD form for its NFC form of the same text counts as no
    // change.
    return a.id == b.id && CanonicalText::equivalent(a.command, b.command)
        && CanonicalText::equivalent(a.note, b.note);
}

bool sameCompletions(const QList<CustomCompletion> &a, const QList<CustomCompletion> &b)
{
    // Lengths must match as well as each pair in order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameCompletion);
}

Expected<QList<CustomCompletion>, DecodeError> decodeCompletions(const QByteArray &bytes)
{
    // The first failure, in the file or in any entry, fails the whole decode, so a partly valid
    // file is never loaded.
    auto file = parseJsonObject(bytes);
    if (!file)
        return Unexpected(file.error());
    // Any integer is taken: the next save writes the current format.
    if (auto version = requireInt<qint64>(*file, u"version"); !version)
        return Unexpected(version.error());
    auto list = decodeField(*file, u"entries", decodeArray);
    if (!list)
        return Unexpected(list.error());
    QList<CustomCompletion> entries;
    for (const QJsonValue value : *list) {
        auto object = decodeObject(value);
        if (!object)
            return Unexpected(object.error());
        auto command = requireString(*object, u"command");
        auto id = requireUuid(*object, u"id");
        auto note = requireString(*object, u"note");
        // All three fields are read before any is checked. The reported error is the first failure
        // in the order command, id, note.
        if (!command)
            return Unexpected(command.error());
        if (!id)
            return Unexpected(id.error());
        if (!note)
            return Unexpected(note.error());
        entries.append(CustomCompletion{*id, *command, *note});
    }
    return entries;
}

} // namespace

CustomCompletionStore::CustomCompletionStore(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    load();
}

CustomCompletionStore &CustomCompletionStore::shared()
{
    // Created on first use and never deleted, so it lasts the whole run.
    static auto *store = new CustomCompletionStore(QDir(OVIXPaths::support()).filePath(kFileName));
    return *store;
}

QUuid CustomCompletionStore::add(const QString &command, const QString &note)
{
    const QUuid id = QUuid::createUuid();
    QList<CustomCompletion> entries = m_entries;
    // Appended last, so bestMatch tries it only after all older entries.
    entries.append(CustomCompletion{id, command, note});
    setEntries(std::move(entries));
    save();
    return id;
}

void CustomCompletionStore::update(const CustomCompletion &completion)
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const CustomCompletion &entry) { return entry.id == completion.id; });
    // Unknown ids and unchanged content do nothing, not even a save.
    if (found == m_entries.cend() || sameCompletion(*found, completion))
        return;
    QList<CustomCompletion> entries = m_entries;
    entries[found - m_entries.cbegin()] = completion;
    setEntries(std::move(entries));
    save();
}

void CustomCompletionStore::remove(const QSet<QUuid> &ids)
{
    QList<CustomCompletion> entries = m_entries;
    // Ids that are not present are ignored. save still runs even when nothing was removed.
    entries.removeIf([&](const CustomCompletion &entry) { return ids.contains(entry.id); });
    setEntries(std::move(entries));
    save();
}

std::pair<int, int> CustomCompletionStore::addMissing(const QStringList &commands)
{
    QSet<QString> present;
    for (const CustomCompletion &entry : std::as_const(m_entries))
        present.insert(CanonicalText::key(normalized(entry.command)));
    QList<CustomCompletion> entries = m_entries;
    int added = 0;
    for (const QString &text : commands) {
        const QString command = text.trimmed();
        // Only commands that are already a single trimmed line are taken. One with a line break
        // inside is skipped.
        if (command.isEmpty() || normalized(command) != command)
            continue;
        const QString key = CanonicalText::key(command);
        if (present.contains(key))
            continue;
        // Inserting the key also drops duplicates within the input. "ls" given twice adds one and
        // skips one.
        present.insert(key);
        entries.append(CustomCompletion{QUuid::createUuid(), command, QString()});
        ++added;
    }
    if (added > 0) {
        setEntries(std::move(entries));
        save();
    }
    // Skipped counts every input not added: empty, multi-line, already present, or repeated.
    return {added, int(commands.size()) - added};
}

std::optional<QString> CustomCompletionStore::bestMatch(const QString &draft) const
{
    if (draft.isEmpty())
        return std::nullopt;
    for (const CustomCompletion &entry : m_entries) {
        const QString command = normalized(entry.command);
        // The first match in list order wins, not the shortest or the newest.
        if (CanonicalText::extends(command, draft))
            return command;
    }
    return std::nullopt;
}

QString CustomCompletionStore::normalized(const QString &command)
{
    const QString trimmed = command.trimmed();
    const auto lineBreak = std::find_if(trimmed.cbegin(), trimmed.cend(), isLineBreak);
    // Keeps everything before the first line break: "  ls\n-la " becomes "ls".
    return trimmed.left(lineBreak - trimmed.cbegin());
}

void CustomCompletionStore::load()
{
    const QFileInfo info(m_path);
    // A dangling symbolic link reports that it does not exist but still passes here. Opening it
    // then fails, so it is kept as a read failure instead of being overwritten.
    if (!info.exists() && !info.isSymLink())
        return; // nothing saved yet
    // A file that is there but cannot be read (a folder in its place, an
    // I/O error) is kept like one that cannot be decoded: never overwritten.
    QFile file(m_path);
    QByteArray bytes;
    bool read = !info.isDir() && file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        // readAll returns whatever it got even after an error, so the device error decides the
        // outcome.
        read = file.error() == QFileDevice::NoError;
    }
    std::optional<QList<CustomCompletion>> entries;
    if (read) {
        if (auto decoded = decodeCompletions(bytes))
            entries = std::move(*decoded);
    }
    if (!entries) {
        // Left as it is for the whole run, so the user can still repair it.
        m_readFailed = true;
        // The entries stay empty.
        setError(kReadFailure);
        return;
    }
    setEntries(std::move(*entries));
}

void CustomCompletionStore::save()
{
    if (m_readFailed)
        return;
    QJsonArray list;
    for (const CustomCompletion &entry : std::as_const(m_entries)) {
        // An entry still being written stays in the list but not in the file.
        if (normalized(entry.command).isEmpty())
            continue;
        list.append(QJsonObject{
            {QStringLiteral("command"), entry.command},
            {QStringLiteral("id"), uuidText(entry.id)},
            {QStringLiteral("note"), entry.note},
        });
    }
    // Version 1 is written whatever version was read.
    const QJsonObject file{{QStringLiteral("entries"), list}, {QStringLiteral("version"), 1}};

    if (const auto failure = createPrivateFolder(QFileInfo(m_path).path())) {
        setError(kSaveFailure + failure->description);
        return;
    }
    auto bytes = canonicalJson(file);
    if (!bytes) {
        setError(kSaveFailure + bytes.error().message());
        return;
    }
    // "/" appears in JSON only inside strings; the file's format escapes it.
    bytes->replace("/", "\\/");
    if (const auto failure = writePrivateFile(m_path, *bytes)) {
        setError(kSaveFailure + failure->description);
        return;
    }
    // A successful save clears any earlier save error.
    setError(std::nullopt);
}

void CustomCompletionStore::setEntries(QList<CustomCompletion> entries)
{
    // Uses canonical equality, so only a real change emits entriesChanged.
    if (sameCompletions(m_entries, entries))
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

void CustomCompletionStore::setError(std::optional<QString> error)
{
    // errorChanged fires only when the message actually changes.
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

} // namespace ovix
