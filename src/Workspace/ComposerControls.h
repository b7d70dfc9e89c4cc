#pragma once

#include <QString>
#include <QStringView>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

// The input bar shows every character that would act on the display
// instead of showing (C0 and C1 controls, DEL, the bidirectional controls)
// as a visible stand-in, so that nothing reorders or hides what will run.
// Such a character is kept in the document as one object (U+FFFC) whose
// format holds the character itself; the text read back from the document
// has the character again, exactly as it was given.
namespace ovix::ComposerControls {

inline constexpr int kObjectType = QTextFormat::UserObject + 1;
inline constexpr int kCharacterProperty = QTextFormat::UserProperty + 1;

// Whether `c` is shown through a stand-in. Tab and line feed are not.
bool isShownAsStandIn(QChar c);
// The stand-in drawn for `c`, the one the assistant's cards use.
QString standIn(QChar c);

// The document's text with every stand-in object back as its character.
QString text(const QTextDocument &document);
// The same for the selection of `cursor`.
QString selectedText(const QTextCursor &cursor);
// Inserts `text` at `cursor` (over its selection) as one edit, each
// character that acts on the display as its stand-in: undo takes it back in
// one step.
void insertText(QTextCursor &cursor, QStringView text);
// Whether [from, to) holds a character shown through a stand-in.
bool needsStandIns(const QTextDocument &document, int from, int to);
// Turns the characters of [from, to) that act on the display into stand-in
// objects, each taking the format of the character it replaces. Returns
// whether it changed anything. The caller groups the edit.
bool showStandIns(QTextDocument &document, int from, int to);

} // namespace ovix::ComposerControls
