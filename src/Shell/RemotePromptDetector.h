#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ovix {

// Judges the line the cursor sits on from the tail of raw output: a shell
// prompt, a question waiting for the user's answer, or neither. Used while a
// remote shell is not yet integrated (its prompts are not reported) and while
// a program runs (to notice a password question). Main thread only; a
// session clears a detector by replacing it.
class RemotePromptDetector
{
public:
    enum class Verdict { prompt, question, other };

    // The tail kept: enough for any prompt line, bounded so judging is cheap.
    static constexpr qsizetype kTailLimit = 512;
    // Lines longer than these (in characters) are output, not prompts.
    static constexpr qsizetype kLongestLine = 200;
    static constexpr qsizetype kLongestGlyphPrompt = 120;

    void append(QByteArrayView bytes);
    Verdict evaluate() const;
    // Stricter than `question`: the line asks for a password, passphrase,
    // one-time code or PIN and ends with ":".
    bool asksSecret() const;

    const QByteArray &tail() const { return m_tail; }

    // The output as plain text: invalid UTF-8 becomes U+FFFD, escape
    // sequences and control characters other than LF and CR are dropped, and
    // an unfinished sequence drops everything after it.
    static QString plainText(QByteArrayView bytes);
    // Whether a command line typed at a local prompt opens an interactive
    // remote shell (ssh or ssh-clip to one destination without a remote
    // command, mosh, et).
    static bool launchesRemoteShell(QStringView line);

private:
    static QString visibleLastLine(const QString &text);
    static bool asksForSecret(const QString &line);

    QByteArray m_tail;
};

} // namespace ovix
