#include "Workspace/WorkspacePersistence.h"

#include "Support/DataFolderWrites.h"
#include "Support/Json.h"
#include "Support/PrivateFiles.h"
#include "Support/SystemErrorText.h"
#include "Workspace/AssistantDraftAttachment.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

WorkspaceReadError unreadableStateFile(const QString &path, int error)
{
    return {WorkspaceReadError::Kind::Unreadable,
            QStringLiteral("Não foi possível abrir %1: %2.").arg(path, systemErrorText(error)), error, std::nullopt};
}

WorkspaceReadError malformedStateFile(DecodeError error)
{
    QString description = QStringLiteral("Os dados não estão no formato correto. %1").arg(error.message());
    return {WorkspaceReadError::Kind::Malformed, std::move(description), 0, std::move(error)};
}

WorkspaceWriteError stateNotSaved(WorkspaceWriteError::Kind kind, const QString &reason, int error = 0)
{
    return {kind, QStringLiteral("O estado da janela não foi salvo: %1").arg(reason), error};
}

// The whole content of a regular file. O_NONBLOCK keeps a FIFO put in the
// file's place from stalling the start of the application.
Expected<std::optional<QByteArray>, WorkspaceReadError> readWorkspaceStateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // Nothing there (or the folder is missing or not a folder): no file.
        if (error == ENOENT || error == ENOTDIR)
            return std::optional<QByteArray>();
        return Unexpected(unreadableStateFile(path, error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return Unexpected(unreadableStateFile(path, error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return Unexpected(WorkspaceReadError{WorkspaceReadError::Kind::NotAFile,
                                             QStringLiteral("%1 não é um arquivo.").arg(path), 0, std::nullopt});
    }
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return Unexpected(unreadableStateFile(path, error));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return std::optional(std::move(bytes));
}

// The one thread that writes saved states in the background, in the order
// they were queued; a file has at most one queued state, the newest. Made on
// first use; at exit it writes what is still queued before it ends.
class StateWriter
{
public:
    using Job = std::function<void()>;

    static StateWriter &shared()
    {
        static StateWriter writer;
        return writer;
    }

    ~StateWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void queue(const QString &path, Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            const auto queued = findQueued(path);
            if (queued != m_queued.end())
                queued->second = std::move(job);
            else
                m_queued.emplace_back(path, std::move(job));
        }
        m_changed.notify_all();
    }

    // Waits until `path` is neither queued nor being written; with
    // `dropQueued`, a queued state of it is dropped instead of waited for.
    void settle(const QString &path, bool dropQueued)
    {
        std::unique_lock lock(m_mutex);
        if (dropQueued) {
            if (const auto queued = findQueued(path); queued != m_queued.end())
                m_queued.erase(queued);
        }
        m_changed.wait(lock, [&] { return m_writing != path && findQueued(path) == m_queued.end(); });
    }

private:
    std::deque<std::pair<QString, Job>>::iterator findQueued(const QString &path)
    {
        return std::find_if(m_queued.begin(), m_queued.end(), [&](const auto &entry) { return entry.first == path; });
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_queued.empty() || m_stopping; });
            if (m_queued.empty())
                return;
            auto [path, job] = std::move(m_queued.front());
            m_queued.pop_front();
            m_writing = path;
            lock.unlock();
            job();
            lock.lock();
            m_writing.clear();
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QString, Job>> m_queued;
    QString m_writing;
    bool m_stopping = false;
    std::thread m_thread;
};

WorkspaceWriteError keepingUnreadableFile()
{
    return {WorkspaceWriteError::Kind::KeepingUnreadableFile,
            QStringLiteral("O estado da janela não foi salvo, para preservar o arquivo que não pôde ser lido."), 0};
}

// The file work of a save: folder, bytes, atomic replacement.
Expected<void, WorkspaceWriteError> writeState(const QString &directory, const QString &path, SavedWorkspace state)
{
    if (const auto failure = createPrivateFolder(directory))
        return Unexpected(stateNotSaved(WorkspaceWriteError::Kind::Folder, failure->description + u'.', failure->error));

    for (SavedTab &tab : state.tabs)
        tab.assistantDraft = AssistantDraftAttachment::redactingContents(tab.assistantDraft);
    // The writer refuses a non-finite number rather than writing null, which
    // the reader would refuse in turn.
    const auto bytes = canonicalJson(state.toJson());
    if (!bytes) {
        return Unexpected(stateNotSaved(WorkspaceWriteError::Kind::Encoding,
                                        QStringLiteral("um número não finito não pode ser gravado em JSON.")));
    }
    // writePrivateFile makes the file with mode 0600 and renames it into place.
    if (const auto failure = writePrivateFile(path, *bytes))
        return Unexpected(stateNotSaved(WorkspaceWriteError::Kind::Write, failure->description + u'.', failure->error));
    DataFolderWrites::shared().noteWritten();
    return {};
}

} // namespace

QString WorkspaceReadError::noticeMessage() const
{
    return kNoticePrefix + description;
}

WorkspacePersistence::WorkspacePersistence(QString directory)
    : m_directory(std::move(directory))
{
}

QString WorkspacePersistence::filePath() const
{
    return m_directory + u'/' + kFileName;
}

Expected<std::optional<SavedWorkspace>, WorkspaceReadError> WorkspacePersistence::load()
{
    const auto fail = [this](WorkspaceReadError error) {
        m_mayOverwrite = false;
        return Unexpected(std::move(error));
    };
    // A state still on its way to the file is read as written.
    StateWriter::shared().settle(filePath(), false);
    auto bytes = readWorkspaceStateFile(filePath());
    if (!bytes)
        return fail(std::move(bytes).error());
    if (!bytes->has_value())
        return std::optional<SavedWorkspace>();
    const auto json = parseJson(**bytes);
    if (!json)
        return fail(malformedStateFile(json.error()));
    auto saved = SavedWorkspace::fromJson(*json);
    if (!saved)
        return fail(malformedStateFile(std::move(saved).error()));
    if (saved->version != 1 && saved->version != 2) {
        // The standard text for corrupt data, as the system gives it.
        return fail({WorkspaceReadError::Kind::UnsupportedVersion,
                     QStringLiteral("Não foi possível ler os dados porque eles não estão no formato correto."), 0,
                     std::nullopt});
    }
    saved->version = SavedWorkspace::kCurrentVersion;
    return std::optional(std::move(saved).value());
}

Expected<void, WorkspaceWriteError> WorkspacePersistence::save(const SavedWorkspace &state) const
{
    if (!m_mayOverwrite)
        return Unexpected(keepingUnreadableFile());
    const QString path = filePath();
    StateWriter::shared().settle(path, true);
    return writeState(m_directory, path, state);
}

void WorkspacePersistence::saveInBackground(SavedWorkspace state, SaveFailed failed) const
{
    if (!m_mayOverwrite) {
        if (failed)
            failed(keepingUnreadableFile());
        return;
    }
    const QString path = filePath();
    StateWriter::shared().queue(path, [directory = m_directory, path, state = std::move(state),
                                       failed = std::move(failed)] {
        const auto written = writeState(directory, path, state);
        if (!written && failed)
            failed(written.error());
    });
}

void WorkspacePersistence::waitForBackgroundSaves() const
{
    StateWriter::shared().settle(filePath(), false);
}

} // namespace ovix
