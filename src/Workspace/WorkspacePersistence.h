#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"
#include "Workspace/SavedWorkspace.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// Why "workspace.json" exists but cannot be used. The file is left as it is.
struct WorkspaceReadError {
    enum class Kind : std::uint8_t {
        Unreadable,         // the system refused to open or read it
        NotAFile,           // a folder (or anything but a regular file) in its place
        Malformed,          // not JSON, or a required key missing, null or mistyped
        UnsupportedVersion, // "version" is neither 1 nor 2
    };

    Kind kind = Kind::Malformed;
    QString description; // Portuguese, shown after the fixed sentence of the notice
    int error = 0;       // errno, for Unreadable
    std::optional<DecodeError> decodeError; // for Malformed

    // The sentence the window's notice starts with.
    static inline const QString kNoticePrefix =
        QStringLiteral("Não foi possível ler o perfil salvo. O arquivo original foi preservado. ");
    // kNoticePrefix followed by the description: the whole notice text.
    QString noticeMessage() const;

    friend bool operator==(const WorkspaceReadError &, const WorkspaceReadError &) = default;
};

// Why saving failed. A failed save leaves the previous file whole.
struct WorkspaceWriteError {
    enum class Kind : std::uint8_t {
        Folder,         // the data folder could not be made
        Encoding,       // a number that JSON cannot hold (NaN, infinity)
        Write,          // the new file could not be written or put in place
        KeepingUnreadableFile, // load() failed on this file: it is never overwritten
    };

    Kind kind = Kind::Write;
    QString description; // Portuguese, the whole text of the notice
    int error = 0;       // errno, for Folder and Write

    friend bool operator==(const WorkspaceWriteError &, const WorkspaceWriteError &) = default;
};

// Reads and writes the window state "workspace.json" in one folder (the data
// folder, OVIXPaths::support(), for every workspace).
//
// Main thread only; every call opens, reads or writes, and closes the file,
// except saveInBackground(), whose file work runs on one writer thread that
// all instances share, so the writes of one file never overtake each other.
// The one state besides the folder: once load() has failed, save() refuses
// for the life of this object, so a file the user may still want is never
// replaced by a fresh window's state.
class WorkspacePersistence
{
public:
    static inline const QString kFileName = QStringLiteral("workspace.json");

    explicit WorkspacePersistence(QString directory);

    const QString &directory() const { return m_directory; }
    QString filePath() const;

    // None when there is no file; the record, with version 2, when it reads;
    // else the reason, and from then on mayOverwrite() is false. Background
    // saves of the file land first.
    Expected<std::optional<SavedWorkspace>, WorkspaceReadError> load();

    // Creates the folder (0700, parents too), strips attached file contents
    // from the assistant drafts, and replaces the file atomically with
    // pretty-printed sorted-key JSON; the file is 0600 before any byte is
    // written. The caller's record is not changed.
    // A state still queued by saveInBackground() is dropped (this one is
    // newer), and one being written is waited for.
    Expected<void, WorkspaceWriteError> save(const SavedWorkspace &state) const;

    // What save() does, on the writer thread: returns at once. A state still
    // queued for this file is replaced, so a burst costs one write and the
    // newest state lands last. `failed` runs on the writer thread, with the
    // reason, when the write fails.
    using SaveFailed = std::function<void(const WorkspaceWriteError &)>;
    void saveInBackground(SavedWorkspace state, SaveFailed failed) const;

    // Returns once nothing queued for this file waits or is being written.
    void waitForBackgroundSaves() const;

    // False once load() failed.
    bool mayOverwrite() const { return m_mayOverwrite; }

private:
    QString m_directory;
    bool m_mayOverwrite = true;
};

} // namespace ovix
