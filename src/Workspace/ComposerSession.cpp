#include "Workspace/ComposerSession.h"

#include <QAbstractUndoItem>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ovix {

namespace {

// Sits at the end of a replacement's edit block. Qt merges typing that
// follows an insertion into that insertion's undo step; a last item of
// another kind keeps the replacement a step of its own.
class ComposerUndoBarrier final : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

bool isComposerBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

ComposerSession::ComposerSession(const QString &accessibilityLabel, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_accessibilityLabel(accessibilityLabel)
    , m_document(new QTextDocument(this))
{
    m_document->setUndoRedoEnabled(true);
    connect(m_document, &QTextDocument::contentsChanged, this, &ComposerSession::documentContentsChanged);
}

ComposerSession::~ComposerSession() = default;

QString ComposerSession::text() const
{
    return m_document->toPlainText();
}

void ComposerSession::documentContentsChanged()
{
    // Qt also reports changes of format alone; only the text counts here.
    if (m_document->toPlainText() != m_text)
        changed();
}

void ComposerSession::changed()
{
    ++m_revision; // unsigned: wraps
    emit revisionChanged();
    m_text = m_document->toPlainText();
    const bool empty = m_text.isEmpty();
    const bool blank = isComposerBlank(m_text);
    if (empty != m_isEmpty) {
        m_isEmpty = empty;
        emit isEmptyChanged();
    }
    if (blank != m_isBlank) {
        m_isBlank = blank;
        emit isBlankChanged();
    }
}

void ComposerSession::replace(const QString &text)
{
    if (m_isClosed || m_document->toPlainText() == text)
        return;
    const std::uint64_t before = m_revision;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    m_document->appendUndoItem(new ComposerUndoBarrier);
    cursor.endEditBlock();
    if (m_revision == before)
        changed();
}

void ComposerSession::restore(const QString &text)
{
    if (m_isClosed || m_revision != 0)
        return;
    const std::uint64_t before = m_revision;
    m_document->setPlainText(text); // resets the undo history
    m_document->clearUndoRedoStacks();
    if (m_revision == before)
        changed();
}

bool ComposerSession::clear(std::uint64_t ifRevision)
{
    if (m_isClosed || m_revision != ifRevision)
        return false;
    replace(QString());
    return true;
}

void ComposerSession::close()
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    emit isClosedChanged();
    disconnect(m_document, &QTextDocument::contentsChanged, this, &ComposerSession::documentContentsChanged);
    m_document->clearUndoRedoStacks();
    m_document->setUndoRedoEnabled(false);
}

} // namespace ovix
