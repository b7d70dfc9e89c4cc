#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <vector>

class QFont;
class QTextDocument;

namespace ovix {

// One stretch of answer prose with one style. `link` is empty unless the
// stretch is a clickable web address.
struct ProseRun {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    QString link;
    friend bool operator==(const ProseRun &, const ProseRun &) = default;
};

// The prose of an answer as styled text: inline Markdown only (emphasis,
// strong, code spans, strikethrough, links and autolinks); block syntax
// stays literal ("# Título" keeps its hash, "- item" its dash) and every
// line break and blank stays. Nothing is ever read as HTML or loads a
// resource. Pure, main thread for the document.
namespace AssistantProse {

inline constexpr qsizetype kInputLimitBytes = 1024 * 1024; // UTF-8
inline constexpr int kNestingLimit = 16;

// The styled runs of `text`, adjacent runs of one style merged. Links whose
// scheme is not http or https (relative, "mailto:", "file:"…) lose their
// link and stay as text. Text is read in stretches that end at a line
// start before which nothing is left open; a stretch over the limit, or
// nested past the bound, comes back as one unstyled run.
std::vector<ProseRun> runs(const QString &text);
// The runs of `text` from `from` on, where `from` is 0 or a point this
// function reported: the runs of the whole text are those before `from`
// followed by these (joined where their styles meet). `settled` receives the last line start before which
// the runs no longer change however the text goes on, so text that grows
// is read again only from there.
std::vector<ProseRun> runsFrom(QStringView text, qsizetype from, qsizetype &settled, const QString *whole = nullptr);

// The scheme of `address`, lower-cased, is "http" or "https".
bool isWebLink(const QString &address);

// Fills `document` with the runs of `text` through the cursor: `base` at
// `fontSize` pixels, code spans in the fixed system font at the same size,
// links in `linkColor` and underlined. Controls and bidirectional marks
// go in as visible stand-ins (textunits::visibleControls).
void attributed(QTextDocument &document, const QString &text, qreal fontSize, const QFont &base,
                const QColor &linkColor);
// Adds `runs` at the end of `document` in the styles `attributed` gives.
void append(QTextDocument &document, const std::vector<ProseRun> &runs, qreal fontSize, const QFont &base,
            const QColor &linkColor);

// How many positions `runs` take in a document `append` filled.
qsizetype documentLength(const std::vector<ProseRun> &runs);

// Whether `now` is `old` with more text at its end and nothing before it
// restyled: then the document of `old` takes only what `extension` lists.
// A false answer leaves `extension` empty.
bool extends(const std::vector<ProseRun> &old, const std::vector<ProseRun> &now, std::vector<ProseRun> &extension);

} // namespace AssistantProse

} // namespace ovix
