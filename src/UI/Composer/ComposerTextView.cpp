#include "UI/Composer/ComposerTextView.h"

#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Composer/ComposerStandIns.h"
#include "UI/ThemeScope.h"
#include "Workspace/ComposerControls.h"
#include "Workspace/ComposerSession.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace ovix {

const QString ComposerTextView::kHelpText = QStringLiteral(
    "Return envia. Shift Return insere linha. Tab ou seta para a direita no fim do texto aceita a continuação "
    "sugerida. Seta para cima na primeira linha e seta para baixo na última percorrem o histórico; Alt setas "
    "percorrem em qualquer linha. Escape limpa o rascunho.");
const QString ComposerTextView::kToolTipText = QStringLiteral(
    "Tab ou → (no fim do texto) aceita a continuação sugerida do histórico. ↑ ↓ percorrem o histórico.");

// Returns the view the session already holds when it is of this type. Otherwise a new parentless
// view is created and passed to adoptEditor.
ComposerTextView &ComposerTextView::of(ComposerSession &document)
{
    if (auto *existing = dynamic_cast<ComposerTextView *>(document.editor()))
        return *existing;
    auto *editor = new ComposerTextView(document);
    document.adoptEditor(editor);
    return *editor;
}

ComposerTextView::ComposerTextView(ComposerSession &document)
    : m_composer(&document)
    , m_suggestionColor(palette().color(QPalette::PlaceholderText))
    , m_caretColor(palette().color(QPalette::Text))
{
    QTextDocument *text = document.document();
    // A plain text view lays out only through the plain layout; the
    // document may not have been given one yet.
    if (!qobject_cast<QPlainTextDocumentLayout *>(text->documentLayout()))
        text->setDocumentLayout(new QPlainTextDocumentLayout(text));
    setDocument(text);
    text->setDocumentMargin(0);
    m_standIns = new ComposerStandIns(this);
    m_standIns->setColor(m_suggestionColor);
    text->documentLayout()->registerHandler(ComposerControls::kObjectType, m_standIns);
    // The text view scrolls once its lines reach one pixel short of the
    // viewport's height: a viewport one pixel taller than the measured lines
    // keeps a bar of the measured height free of scrolling.
    setViewportMargins(ComposerSession::kHorizontalInset, ComposerSession::kVerticalInset,
                       ComposerSession::kHorizontalInset, ComposerSession::kVerticalInset - 1);
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(false);
    // The caret is painted here, in the theme's accent.
    setCursorWidth(0);
    setFontSize(16);
    resize(600, 58);

    setAccessibleName(document.accessibilityLabel());
    setToolTip(kToolTipText);
    // The description and caret position are set before the signals are connected, so the view
    // starts consistent without waiting for an edit.
    refreshAccessibility();
    moveCaretToEnd();

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        viewport()->update();
        refreshAccessibility();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        restartCaretBlink();
        refreshAccessibility();
    });
    connect(this, &QPlainTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Text typed after a stand-in takes its format: not its character.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCharFormat format = currentCharFormat();
        // With a selection the format would apply to it.
        if (format.objectType() != ComposerControls::kObjectType || textCursor().hasSelection())
            return;
        // Only the object type and stored character are removed. The next typed character keeps
        // the rest of the format but is ordinary text.
        QTextCharFormat plain = format;
        plain.clearProperty(QTextFormat::ObjectType);
        plain.clearProperty(ComposerControls::kCharacterProperty);
        setCurrentCharFormat(plain);
    });
}

ComposerTextView::~ComposerTextView() = default;

void ComposerTextView::setSuggestedCommand(const QString &command)
{
    // An unchanged suggestion skips the repaint and accessibility refresh.
    if (command == m_suggestedCommand)
        return;
    m_suggestedCommand = command;
    viewport()->update();
    refreshAccessibility();
}

void ComposerTextView::setEditable(bool editable)
{
    if (editable == isEditable())
        return;
    // A read-only bar also stops taking focus. The repaint matters because the painted caret
    // depends on editability.
    setReadOnly(!editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    viewport()->update();
}

void ComposerTextView::setFontSize(double size)
{
    QFont font = TextSize::monospaced(size);
    if (this->font() == font && document()->defaultFont() == font)
        return;
    setFont(font);
    document()->setDefaultFont(font);
}

QString ComposerTextView::suggestedSuffix() const
{
    const QString draft = ComposerControls::text(*document());
    // A suggestion only continues a non-empty draft that is its prefix. Draft "git s" with command
    // "git status" gives "tatus"; draft "ls" gives nothing.
    if (draft.isEmpty() || !m_suggestedCommand.startsWith(draft))
        return QString();
    return m_suggestedCommand.mid(draft.size());
}

bool ComposerTextView::canShowInlineSuggestion() const
{
    // The ghost is hidden while an input method composes, and needs a bare caret at the very end.
    if (m_suggestedCommand.isEmpty() || m_composing || suggestedSuffix().isEmpty())
        return false;
    const QTextCursor cursor = textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
}

std::optional<QRect> ComposerTextView::inlineSuggestionRect() const
{
    if (!canShowInlineSuggestion())
        return std::nullopt;
    const QRect caret = cursorRect();
    // The ghost runs from the caret to the viewport's right edge at the caret's height. A zero
    // height or no room left yields no rect.
    const int width = viewport()->width() - caret.left();
    if (caret.height() <= 0 || width <= 0)
        return std::nullopt;
    return QRect(caret.left(), caret.top(), width, caret.height());
}

QString ComposerTextView::suggestionDisplayText() const
{
    // Every line-break form, with CRLF counted as one, shows as a spaced return arrow so the ghost
    // stays on one line: "a\nb" becomes "a ↵ b".
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\v\\f]"));
    return suggestedSuffix().split(lineBreaks).join(QStringLiteral(" \u21B5 "));
}

QString ComposerTextView::accessibilityHelp() const
{
    if (!canShowInlineSuggestion())
        return kHelpText;
    return kHelpText + QStringLiteral(" Continuação sugerida: ") + suggestionDisplayText();
}

void ComposerTextView::refreshAccessibility()
{
    const QString help = accessibilityHelp();
    // Setting only on change avoids a description update for every cursor move that leaves the
    // help the same.
    if (accessibleDescription() != help)
        setAccessibleDescription(help);
}

std::optional<ComposerTextView::LineFragment> ComposerTextView::lineFragment(int index) const
{
    const QTextDocument *text = document();
    // characterCount includes the final paragraph separator, so "ab" gives 2; an empty document
    // gives 0 and no fragment.
    const int length = text->characterCount() - 1; // without the closing separator
    if (length <= 0)
        return std::nullopt;
    const bool endsWithBreak = text->lastBlock().length() == 1 && text->blockCount() > 1;
    // For "ab\n", length is 3 and the last block holds only its separator. An index of 3 or more
    // is then the empty extra line, a zero-length fragment at 3.
    if (index >= length && endsWithBreak)
        return LineFragment{length, 0, true};
    // The clamp maps an index at or past the end onto the last character's line.
    const int position = std::clamp(index, 0, length - 1);
    const QTextBlock block = text->findBlock(position);
    QTextLayout *layout = block.layout();
    if (layout && layout->lineCount() == 0)
        document()->documentLayout()->blockBoundingRect(block); // lays the block out
    // Without a usable layout, the whole paragraph stands in for the line.
    if (!layout || layout->lineCount() == 0)
        return LineFragment{block.position(), block.length(), false};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return LineFragment{block.position(), block.length(), false};
    int lineLength = line.textLength();
    // The line break belongs to the last line of its paragraph.
    if (line.lineNumber() == layout->lineCount() - 1 && block.next().isValid())
        lineLength = block.length() - line.textStart();
    return LineFragment{block.position() + line.textStart(), lineLength, false};
}

bool ComposerTextView::isOnFirstLine(int index) const
{
    const std::optional<LineFragment> fragment = lineFragment(index);
    // An empty document counts as the first line; otherwise the line must start at position 0.
    return !fragment || (!fragment->isExtra && fragment->start == 0);
}

bool ComposerTextView::isOnLastLine(int index) const
{
    const std::optional<LineFragment> fragment = lineFragment(index);
    if (!fragment || fragment->isExtra)
        return true;
    const int length = document()->characterCount() - 1;
    // A line ending before the text's end has more text below.
    if (fragment->start + fragment->length < length)
        return false;
    // A text that ends with a line break has an empty line below.
    return !(document()->lastBlock().length() == 1 && document()->blockCount() > 1);
}

void ComposerTextView::applyColours(const ComposerColours &colours)
{
    QPalette palette = this->palette();
    // All three colour groups get the same colours, so an inactive or disabled window looks the
    // same.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, toQColor(colours.text));
        palette.setColor(group, QPalette::Highlight, toQColor(colours.selection));
        palette.setColor(group, QPalette::HighlightedText, toQColor(colours.selectionText));
    }
    setPalette(palette);
    m_caretColor = toQColor(colours.caret);
    m_suggestionColor = toQColor(colours.suggestion);
    m_standIns->setColor(m_suggestionColor);
    // knobStyleChanged is emitted only when the flag actually flips.
    if (colours.lightKnob != m_lightKnob) {
        m_lightKnob = colours.lightKnob;
        emit knobStyleChanged(m_lightKnob);
    }
    viewport()->update();
}

void ComposerTextView::moveCaretToEnd()
{
    moveCursor(QTextCursor::End);
}

void ComposerTextView::documentClosed()
{
    // Clearing each callback stops the view from calling into a closed session. Clearing the
    // suggestion also removes the ghost and refreshes the description.
    submit = nullptr;
    submitNow = nullptr;
    answerCommand = nullptr;
    acceptSuggestion = nullptr;
    setSuggestedCommand(QString());
    previousHistory = nullptr;
    nextHistory = nullptr;
    sendControl = nullptr;
    interrupt = nullptr;
    sendEOF = nullptr;
    attachImage = nullptr;
    pasteImageToTerminal = nullptr;
    reportError = nullptr;
    userMouseDown = nullptr;
    terminalSelection = nullptr;
    if (parentWidget())
        setParent(nullptr);
}

bool ComposerTextView::keepsBlockKey(BlockDirection direction) const
{
    // The decision comes from BlockKeyRouting, given facts read from this view's caret.
    return BlockKeyRouting::keepsBlockKey(direction, BlockKeyRouting::caretFacts(*this));
}

void ComposerTextView::moveCaretToEdge(BlockDirection direction)
{
    moveCursor(direction == BlockDirection::previous ? QTextCursor::Start : QTextCursor::End);
}

void ComposerTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // A commit holding controls goes in through the stand-ins, in one edit.
    if (!isReadOnly() && textunits::hasActingControls(event->commitString())) {
        // The copy keeps the preedit and its attributes but commits nothing over the same
        // replacement range. The base class still applies the replacement and preedit; the commit
        // then goes in through insertDraftText.
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        rest.setCommitString(QString(), event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&rest);
        insertDraftText(event->commitString());
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
    // Composition hides the painted caret and the ghost until the preedit is empty again.
    m_composing = !event->preeditString().isEmpty();
    viewport()->update();
}

void ComposerTextView::insertDraftText(const QString &text)
{
    QTextCursor cursor = textCursor();
    // The cursor is copied, edited through ComposerControls and set back, so the view's caret ends
    // after the inserted text; ensureCursorVisible then scrolls to it.
    ComposerControls::insertText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void ComposerTextView::mousePressEvent(QMouseEvent *event)
{
    // The callback runs even when read-only. A read-only bar accepts the click without moving the
    // caret or selecting.
    if (userMouseDown)
        userMouseDown();
    if (isEditable())
        QPlainTextEdit::mousePressEvent(event);
    else
        event->accept();
}

void ComposerTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    restartCaretBlink();
}

void ComposerTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_caretBlink.stop();
    viewport()->update();
}

void ComposerTextView::timerEvent(QTimerEvent *event)
{
    // Only the blink timer is handled here; every other timer goes to the base class.
    if (event->timerId() != m_caretBlink.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    viewport()->update();
}

void ComposerTextView::restartCaretBlink()
{
    m_caretShown = true;
    // The flash time is one full on-off cycle, so the caret toggles every half: 1000 ms toggles
    // every 500 ms. A flash time of zero or less, or no focus, leaves the caret shown without
    // blinking.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_caretBlink.start(flash / 2, this);
    else
        m_caretBlink.stop();
    viewport()->update();
}

void ComposerTextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    // The caret is a 2-pixel bar because the built-in one has zero width.
    if (hasFocus() && isEditable() && m_caretShown && !m_composing) {
        const QRect caret = cursorRect();
        painter.fillRect(QRect(caret.left(), caret.top(), 2, caret.height()), m_caretColor);
    }
    const std::optional<QRect> ghost = inlineSuggestionRect();
    if (!ghost)
        return;
    // Painting is clipped to the visible part of the ghost. The text is cut to the ghost's width
    // with an ellipsis at the right.
    const QRect visible = ghost->intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    painter.setClipRect(visible);
    painter.setFont(font());
    painter.setPen(m_suggestionColor);
    const QString text = painter.fontMetrics().elidedText(suggestionDisplayText(), Qt::ElideRight, ghost->width());
    painter.drawText(*ghost, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace ovix
