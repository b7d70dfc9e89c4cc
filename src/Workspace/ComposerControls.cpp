/*
 * Converts between plain text and a QTextDocument in which each character that isShownAsStandIn
 * reports is held as one U+FFFC object whose format carries the character's code. insertText and
 * showStandIns write such objects. text and selectedText read the document back through
 * textBetween, which restores each object's character. needsStandIns is the cheap check over a
 * changed range before showStandIns rewrites it.
 */
#include "Workspace/ComposerControls.h"

#include "Assistant/TextUnits.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ovix::ComposerControls {

namespace {

// Walks the fragments of the block holding `at`. A position that no fragment contains, such as the
// end of a block, yields an empty format.
QTextCharFormat formatAt(const QTextDocument &document, int at)
{
    const QTextBlock block = document.findBlock(at);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(at))
            return it.fragment().charFormat();
    }
    return QTextCharFormat();
}

// The text between two document positions as the document gives it, each
// stand-in read back as its character.
QString textBetween(const QTextDocument &document, int from, int to)
{
    // toPlainText gives one character per document position, so index i of the slice is document
    // position from + i. U+FFFC objects of any other object type are left as they are.
    QString text = document.toPlainText().mid(from, to - from);
    for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0;
         i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
        const QTextCharFormat format = formatAt(document, from + int(i));
        if (format.objectType() == kObjectType)
            text[i] = QChar(char16_t(format.intProperty(kCharacterProperty)));
    }
    return text;
}

} // namespace

bool isShownAsStandIn(QChar c)
{
    const char16_t u = c.unicode();
    return u != u'\t' && u != u'\n' && textunits::hasActingControls(QStringView(&c, 1));
}

QString standIn(QChar c)
{
    return textunits::visibleControls(QStringView(&c, 1));
}

QString text(const QTextDocument &document)
{
    // characterCount() includes the final paragraph separator that every document ends with; the
    // minus one leaves it out.
    return textBetween(document, 0, document.characterCount() - 1);
}

QString selectedText(const QTextCursor &cursor)
{
    if (!cursor.hasSelection() || !cursor.document())
        return QString();
    return textBetween(*cursor.document(), cursor.selectionStart(), cursor.selectionEnd());
}

void insertText(QTextCursor &cursor, QStringView text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(QTextFormat::ObjectType);
    plain.clearProperty(kCharacterProperty);
    qsizetype run = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isShownAsStandIn(text[i]))
            continue;
        if (i > run)
            cursor.insertText(text.sliced(run, i - run).toString(), plain);
        if (i < text.size()) {
            QTextCharFormat format = plain;
            format.setObjectType(kObjectType);
            format.setProperty(kCharacterProperty, int(text[i].unicode()));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        }
        run = i + 1;
    }
    cursor.endEditBlock();
}

bool needsStandIns(const QTextDocument &document, int from, int to)
{
    // Only the changed range is read: this runs on every keystroke.
    to = std::min(to, document.characterCount() - 1);
    // Out-of-range bounds are clamped, so a range reaching past the text, or a negative `from`,
    // reads only real characters.
    for (int at = std::max(0, from); at < to; ++at) {
        if (isShownAsStandIn(document.characterAt(at)))
            return true;
    }
    return false;
}

bool showStandIns(QTextDocument &document, int from, int to)
{
    to = std::min(to, document.characterCount() - 1);
    bool changed = false;
    // Each replacement swaps one character for one object, so the document's length, and the
    // positions still to be visited, stay the same.
    for (int at = std::max(0, from); at < to; ++at) {
        const QChar c = document.characterAt(at);
        if (!isShownAsStandIn(c))
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        // The format of the character itself, not of the one before it.
        QTextCursor after(&document);
        after.setPosition(at + 1);
        // A cursor's charFormat is the format of the character before its position, so the cursor
        // must stand at at + 1.
        QTextCharFormat format = after.charFormat();
        format.setObjectType(kObjectType);
        format.setProperty(kCharacterProperty, int(c.unicode()));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        changed = true;
    }
    return changed;
}

} // namespace ovix::ComposerControls
