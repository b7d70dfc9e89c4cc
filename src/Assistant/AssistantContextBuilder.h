#pragma once

#include "Assistant/AssistantContextDraft.h"
#include "Assistant/AssistantContextMode.h"
#include "Assistant/SecretRedactor.h"
#include "Models/AssistantContext.h"
#include "Models/AssistantContextKind.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Terminal/AssistantContextSource.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace ovix {

// One chip above the assistant's input bar. `symbol` names the symbol the
// chips view draws for the kind.
struct AssistantContextChip {
    AssistantContextKind kind = AssistantContextKind::commands;
    QString title;
    QString detail; // may be empty
    QString symbol;
    friend bool operator==(const AssistantContextChip &, const AssistantContextChip &) = default;
};

// What one build gave: the context texts, one item per kind sent, and
// whether redaction ran out of time (then nothing is sent at all).
struct AssistantContextBuild {
    struct Item {
        AssistantContextKind kind = AssistantContextKind::commands;
        QString text;        // the section as it goes into the message, label included
        qsizetype bytes = 0; // UTF-8 size of `text`
        bool wasTruncated = false;
        int maskedSecrets = 0;
        friend bool operator==(const Item &, const Item &) = default;
    };

    AssistantContext context;
    std::vector<Item> items;
    bool redactionTimedOut = false;

    const Item *item(AssistantContextKind kind) const;

    friend bool operator==(const AssistantContextBuild &, const AssistantContextBuild &) = default;
};

// Which terminal text goes with a message, read from the tab's session,
// kept within a byte budget and masked within a time limit. Sizes are UTF-8
// bytes; cut texts start on a grapheme boundary.
namespace AssistantContextBuilder {

inline constexpr qsizetype kBudgetBytes = 32256;
inline constexpr qsizetype kPieceCapBytes = 131072;
inline constexpr QStringView kTruncationMarker = u"\u2026 (truncado)\n"; // 15 bytes
inline constexpr QStringView kEntrySeparator = u"\n\n";

// The newest finished blocks with a non-blank command, at most `count`,
// oldest first.
QList<Block> recentEligibleBlocks(const AssistantContextSource &source, int count);
std::vector<AssistantContextChip> chips(AssistantContextMode mode, const AssistantContextDraft &draft,
                                        const AssistantContextSource &source);
// Any chip sends terminal text (commands, screen or selection).
bool sendsTerminalText(const std::vector<AssistantContextChip> &chips);

// The text whole when it has at most `count` bytes, else its tail from the
// first grapheme boundary at or after `count` bytes before the end.
QString lastBytes(const QString &text, qsizetype count);
struct Fit {
    QString text;
    bool cut = false;
    friend bool operator==(const Fit &, const Fit &) = default;
};
// The text whole, or the marker and a tail, never over `into` bytes.
Fit fit(const QString &text, qsizetype into);

// What a piece of terminal text hands the redactor: the characters [from,
// to) of `window` are sent, the rest is there so that a secret cut by the
// piece's edges is still found whole. A piece over kPieceCapBytes keeps its
// last bytes; the window reaches kMaskingMargin characters (within `text`)
// past either end of what is kept, so the work stays bounded however long
// the text.
inline constexpr qsizetype kMaskingMargin = kSecretContextReach;
struct PieceCut {
    QString window;
    qsizetype from = 0;
    qsizetype to = 0;
    friend bool operator==(const PieceCut &, const PieceCut &) = default;
};
PieceCut cutPiece(const QString &text, qsizetype from, qsizetype to);
// The kept characters of `cut` as sent, given what one pass made of its
// window: masked where the window's masks overlap them.
QString sentPart(const PieceCut &cut, const SecretRedactor::Result &masked);

QString sizeText(qsizetype bytes);
QString secretsText(int count);
QString summary(const AssistantContextBuild &build);

// Builds the context on the main thread. Redaction runs off it, all of a
// build's redactions drawing on `timeout` (time spent inside `redactor`);
// when that runs out nothing is sent. Never fails.
QCoro::Task<AssistantContextBuild> build(AssistantContextMode mode, bool redact, AssistantContextDraft draft,
                                         AssistantContextSource source, Duration timeout,
                                         SecretRedactor::Pass redactor);

} // namespace AssistantContextBuilder

} // namespace ovix
