#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace ovix {

// What closing a tab, closing a window or quitting would lose, and the
// Portuguese texts that ask before it is lost. Pure functions: the workspace
// measures its tabs, the window and the registry show the texts; an absent
// text means nothing is at stake and nobody asks. Main thread (the facts are
// read from tabs there).
struct TerminationPolicy {
    // What one tab would lose.
    struct TabCloseRisk {
        bool hasActiveSession = false; // a command, a program or a starting shell
        int pendingImageCount = 0;     // images of the unsent assistant message
        bool hasConversation = false;  // conversations are never saved
        bool hasDraft = false;         // either input bar holds more than blanks

        bool isEmpty() const { return !hasActiveSession && pendingImageCount <= 0 && !hasConversation && !hasDraft; }
        friend bool operator==(const TabCloseRisk &, const TabCloseRisk &) = default;
    };

    // The facts of one tab that its risk is measured from.
    struct TabState {
        bool isRunning = false;    // the session's child process runs
        bool isShellReady = false; // the shell waits at its prompt
        int imageCount = 0;
        bool hasConversation = false; // the assistant conversation holds a message
        QString terminalDraft {};
        QString assistantDraft {};
    };

    // Which drafts the window state written at quitting keeps. Only the
    // window that is reopened next time writes the state, and it writes
    // nothing when its saved state could not be read.
    enum class DraftSaving : std::uint8_t {
        all,                // every draft at stake belongs to the reopened window
        reopenedWindowOnly, // other windows' drafts are lost
        none,               // nothing is written
    };

    // Active: the process runs and the shell is not at its prompt, so a
    // command, a full-screen program or a shell still starting.
    static bool isActive(bool isRunning, bool isShellReady);
    // More than white space and line breaks.
    static bool isDraft(QStringView text);
    static TabCloseRisk closeRisk(const TabState &tab);

    // Sums over a window's tabs, or all windows' tabs at quitting.
    static bool hasActiveSessions(std::span<const TabCloseRisk> tabs);
    static int conversationCount(std::span<const TabCloseRisk> tabs);
    static int pendingImageCount(std::span<const TabCloseRisk> tabs);
    static bool hasDrafts(std::span<const TabCloseRisk> tabs);

    // Closing one tab; `closesWindow` when it is the last tab of a window
    // that closes with it.
    static std::optional<QString> closeTabMessage(const TabCloseRisk &risk, const QString &tabTitle,
                                                  bool closesWindow);

    // Closing the only window (`closingWindow`) whose state is written, or
    // quitting. Drafts alone ask only when some will not be written
    // (`hasUnsavedDrafts`); the drafts sentence says what `drafts` keeps.
    static std::optional<QString> confirmationMessage(bool hasActiveSessions, int pendingImageCount,
                                                      int conversationSessions, bool closingWindow,
                                                      DraftSaving drafts, bool hasUnsavedDrafts);

    // Closing a window whose state is not written: one of several windows,
    // or the reopened window when its saved state could not be read. Its
    // drafts are lost, so they alone are enough to ask.
    static std::optional<QString> otherWindowCloseMessage(bool hasActiveSessions, int pendingImageCount,
                                                          int conversationSessions, bool hasDrafts);
};

} // namespace ovix
