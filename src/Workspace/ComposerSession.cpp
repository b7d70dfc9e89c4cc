#include "Workspace/ComposerSession.h"

#include "Theme/ThemeStore.h"
#include "Theme/ThemeTokens.h"
#include "Workspace/ComposerControls.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovix {

namespace {

// Sits at the end of a replacement's edit block. Qt merges typing that
// follows an insertion into that insertion's undo step; a last item of
// another kind keeps the replacement a step of its own.
class ComposerUndoBarrier final : public QAbstractUndoItem
{
public:
    // Undo and redo of the barrier do nothing; it only has to be the last item of the edit block.
    void undo() override {}
    void redo() override {}
};

bool isComposerBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The height the text layout gives one line of `font`, leading included,
// as the editor's layout sets its lines.
qreal composerLineHeight(const QFont &font)
{
    // A one-space line laid out this wide never wraps, so its height is one line of the font with
    // leading.
    QTextLayout layout(QStringLiteral(" "), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    return line.height();
}

// The relative luminance below which a background counts as dark.
constexpr double kDarkBackgroundLuminance = 0.179;

} // namespace

ComposerColours ComposerColours::of(const ThemeTokens &tokens)
{
    // lightKnob is true on a background whose relative luminance is below
    // kDarkBackgroundLuminance.
    return {tokens.textPrimary, tokens.accent,        tokens.textSecondary,
            tokens.selection,   tokens.selectionText, tokens.background.relativeLuminance() < kDarkBackgroundLuminance};
}

ComposerSession::ComposerSession(const QString &accessibilityLabel, QObject *parent, ThemeStore *themeStore)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_accessibilityLabel(accessibilityLabel)
    , m_document(new QTextDocument(this))
{
    m_document->setUndoRedoEnabled(true);
    connect(m_document, &QTextDocument::contentsChange, this, &ComposerSession::noteChange);
    connect(m_document, &QTextDocument::contentsChanged, this, &ComposerSession::documentContentsChanged);
    if (themeStore)
        themeStore->registerApplier(this);
}

// The QPointer is null once the editor was destroyed elsewhere, so it is never deleted twice.
// Deleting it here runs before QObject's destructor deletes the child document.
ComposerSession::~ComposerSession()
{
    // The editor goes before the document it shows.
    if (m_editorObject)
        delete m_editor;
}

void ComposerSession::adoptEditor(ComposerEditorLink *editor)
{
    if (editor == this->editor())
        return;
    if (m_editorObject)
        delete m_editor;
    m_editor = editor;
    m_editorObject = dynamic_cast<QObject *>(editor);
    // An editor that is not a QObject is not adopted: editor() stays null.
    if (!m_editorObject) {
        m_editor = nullptr;
        return;
    }
    // A newly adopted editor catches up at once: first the last theme's colours, then either the
    // closed notice or a first measurement.
    if (m_colours)
        m_editor->applyColours(*m_colours);
    if (m_isClosed)
        m_editor->documentClosed();
    else
        measure();
}

ComposerSession::HeightRange ComposerSession::heightRange() const
{
    const qreal line = editor() ? composerLineHeight(m_document->defaultFont()) : qreal(kFallbackLineHeight);
    // With the fallback line of 20 and insets of 10, lower is ceil(20 + 20) = 40 and upper is
    // ceil(120 + 20) = 140; the lower bound matches the initial measuredHeight of 40.
    return {int(std::ceil(line + 2 * kVerticalInset)), int(std::ceil(6 * line + 2 * kVerticalInset))};
}

void ComposerSession::measure()
{
    if (!editor())
        return;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    qreal used = 0;
    // Example: three blocks of 20 pixels give 60, and 60 plus 20 of insets is 80, which lies
    // within 40..140.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        used += layout->blockBoundingRect(block).height();
    const HeightRange range = heightRange();
    const int height = std::clamp(int(std::ceil(used + 2 * kVerticalInset)), range.lower, range.upper);
    if (height == m_measuredHeight)
        return;
    m_measuredHeight = height;
    emit measuredHeightChanged();
}

void ComposerSession::applyTheme(const Theme &, const ThemeTokens &tokens)
{
    m_colours = ComposerColours::of(tokens);
    if (ComposerEditorLink *link = editor())
        link->applyColours(*m_colours);
}

QString ComposerSession::text() const
{
    return ComposerControls::text(*m_document);
}

void ComposerSession::noteChange(int position, int, int added)
{
    if (m_showingStandIns)
        return;
    // The pending range only grows until showStandIns consumes it. An edit at 5 adding 3, then one
    // at 2 adding 1, leave [2, 8). Removed counts are not needed because a removal leaves nothing
    // new to convert.
    m_changedFrom = m_changedFrom < 0 ? position : std::min(m_changedFrom, position);
    m_changedTo = std::max(m_changedTo, position + added);
}

void ComposerSession::showStandIns()
{
    if (m_changedFrom < 0)
        return;
    // The range is reset before anything is checked, so a range with nothing to convert is still
    // consumed.
    const int from = std::exchange(m_changedFrom, -1);
    const int to = std::exchange(m_changedTo, -1);
    if (!ComposerControls::needsStandIns(*m_document, from, to))
        return;
    m_showingStandIns = true;
    // Within the step that brought the characters: undo takes both back.
    QTextCursor cursor(m_document);
    // joinPreviousEditBlock folds the conversion into the undo step of the edit that brought the
    // characters.
    cursor.joinPreviousEditBlock();
    ComposerControls::showStandIns(*m_document, from, to);
    cursor.endEditBlock();
    m_showingStandIns = false;
}

void ComposerSession::documentContentsChanged()
{
    if (m_showingStandIns)
        return;
    showStandIns();
    // Qt also reports changes of format alone; only the text counts here.
    QString now = text();
    if (now != m_text)
        changed(std::move(now));
}

void ComposerSession::changed(QString now)
{
    // Every value is current before anyone hears of the change: an observer
    // of the revision reads whether the draft is empty.
    ++m_revision; // unsigned: wraps
    m_text = std::move(now);
    const bool empty = m_text.isEmpty();
    const bool blank = isComposerBlank(m_text);
    // std::exchange stores the new flag and returns the old one, so each signal below fires only
    // when its flag flips.
    const bool emptyChanged = std::exchange(m_isEmpty, empty) != empty;
    const bool blankChanged = std::exchange(m_isBlank, blank) != blank;
    emit revisionChanged();
    if (emptyChanged)
        emit isEmptyChanged();
    if (blankChanged)
        emit isBlankChanged();
    measure();
}

void ComposerSession::replace(const QString &text)
{
    if (m_isClosed || this->text() == text)
        return;
    // If the document's signal already ran a change step, the revision has moved and no second
    // step is added here.
    const std::uint64_t before = m_revision;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    // cursor.insertText keeps characters as given, so the whole new text is converted here, inside
    // the same edit block.
    ComposerControls::showStandIns(*m_document, 0, m_document->characterCount());
    m_document->appendUndoItem(new ComposerUndoBarrier);
    cursor.endEditBlock();
    if (m_revision == before)
        changed(this->text());
}

void ComposerSession::restore(const QString &text)
{
    if (m_isClosed || m_revision != 0)
        return;
    const std::uint64_t before = m_revision;
    m_document->setPlainText(text); // resets the undo history
    m_document->clearUndoRedoStacks();
    // Example: restoring "" into a new document leaves the text equal to m_text, so the signal
    // makes no step. This call then makes one, taking the revision to 1, and any later restore is
    // refused.
    if (m_revision == before)
        changed(this->text());
    if (ComposerEditorLink *link = editor())
        link->moveCaretToEnd();
}

bool ComposerSession::clear(std::uint64_t ifRevision)
{
    // Example: clear(7) after typing has taken the revision to 8 returns false and keeps the typed
    // text. A matching revision on an already empty draft returns true without a change step.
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
    // Once detached, edits no longer run change steps, so the revision, m_text, isEmpty and
    // isBlank stay as they were at close.
    disconnect(m_document, &QTextDocument::contentsChanged, this, &ComposerSession::documentContentsChanged);
    m_document->clearUndoRedoStacks();
    m_document->setUndoRedoEnabled(false);
    if (ComposerEditorLink *link = editor())
        link->documentClosed();
}

} // namespace ovix
