#pragma once

#include "Models/ImageAttachment.h"
#include "UI/Blocks/BlockKeyRouting.h"
#include "Workspace/ComposerEditorLink.h"
#include "Workspace/ComposerSession.h"

#include <QBasicTimer>
#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QClipboard;
class QMimeData;

namespace ovix {

class ComposerStandIns;

// The editor of an input bar: a plain text view over its document's text
// that turns the bar's keys into calls of its callback fields (submit,
// newline, history, suggestion, control bytes for the running program),
// pastes file paths, text and images, copies the terminal's selection when it
// has none of its own, and paints the suggested continuation as a ghost after
// the caret. It never reaches the workspace itself: the bridge fills the
// callbacks from the tab's actions, and an absent callback changes how its
// keys are treated.
//
// The document owns its editor (of() makes it once); views host it in turn.
// Main thread only.
class ComposerTextView final : public QPlainTextEdit, public ComposerEditorLink, public BlockKeyKeeper
{
    Q_OBJECT

public:
    // The six control letters the bar handles itself, with their bytes.
    enum class ControlKey : std::uint8_t { l = 0x0C, r = 0x12, u = 0x15, v = 0x16, w = 0x17, z = 0x1A };
    static std::optional<ControlKey> controlKey(int qtKey);

    // One visual line of the layout, in text positions. The extra line is
    // the empty line below a text that ends with a line break.
    struct LineFragment {
        int start = 0;
        int length = 0;
        bool isExtra = false;
        friend bool operator==(const LineFragment &, const LineFragment &) = default;
    };

    static constexpr qsizetype kImageLimit = 5 * 1024 * 1024;
    static const QString kUnusablePasteText;
    static const QString kImageTooLargeText;
    static const QString kUndecodableImageText;
    static const QString kHelpText;
    static const QString kToolTipText;

    // The editor of `document`, made and handed to it on first use.
    static ComposerTextView &of(ComposerSession &document);
    ~ComposerTextView() override;

    ComposerSession *composerDocument() const { return m_composer; }

    // --- callbacks, installed by the bridge ---
    std::function<void()> submit;
    std::function<void()> submitNow;
    std::function<bool()> answerCommand;
    std::function<void()> acceptSuggestion;
    std::function<void()> previousHistory;
    std::function<void()> nextHistory;
    std::function<bool(std::uint8_t)> sendControl;
    std::function<void()> interrupt;
    std::function<void()> sendEOF;
    std::function<void(const ImageAttachment &)> attachImage;
    std::function<void()> pasteImageToTerminal;
    std::function<void(const QString &)> reportError;
    std::function<void()> userMouseDown;
    // The terminal's selected text, empty when none; set by the tab's owner.
    std::function<QString()> terminalSelection;

    // Whether plain Up on the first line and Down on the last walk the history.
    bool arrowsBrowseHistory = false;

    // The whole suggested command; the ghost shows what follows the draft.
    const QString &suggestedCommand() const { return m_suggestedCommand; }
    void setSuggestedCommand(const QString &command);
    QColor suggestionColor() const { return m_suggestionColor; }
    bool hasLightKnob() const { return m_lightKnob; }

    // Editability follows the view; a non-editable editor takes no focus.
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    // The monospaced system font at `size` pixels, when it differs.
    void setFontSize(double size);

    // --- the suggestion ---
    QString suggestedSuffix() const;
    bool canShowInlineSuggestion() const;
    // Where the ghost goes, in viewport coordinates: from the caret to the
    // right edge of the text area.
    std::optional<QRect> inlineSuggestionRect() const;
    // The suffix as it is drawn and read out: line breaks as " ↵ ".
    QString suggestionDisplayText() const;
    // The help read out for the editor, with the suggestion when it shows.
    QString accessibilityHelp() const;

    // --- the layout's lines ---
    std::optional<LineFragment> lineFragment(int index) const;
    bool isOnFirstLine(int index) const;
    bool isOnLastLine(int index) const;

    // --- pasteboard ---
    // The paste rules: file paths quoted for the shell, text, an image for
    // the running program, PNG, TIFF converted to PNG; else the failure text.
    void paste(const QMimeData *mime);
    // The terminal's selection onto `clipboard` when the editor selects
    // nothing; whether it did.
    bool copyTerminalSelection(QClipboard *clipboard);
    // Ctrl+Shift+C: the terminal's selection, or the editor's own.
    void copyAny();
    // Shell-quoted paths of the file URLs, joined by spaces.
    static QString quotedPaths(const QList<QUrl> &urls);

    // Whether an input method is composing (no key rule applies then).
    bool isComposing() const { return m_composing; }
    void escape();

    // --- ComposerEditorLink ---
    void applyColours(const ComposerColours &colours) override;
    void moveCaretToEnd() override;
    void documentClosed() override;

    // --- BlockKeyKeeper ---
    bool keepsBlockKey(BlockDirection direction) const override;
    void moveCaretToEdge(BlockDirection direction) override;

signals:
    // The knob shade changed (the overlay scrollers repaint with it).
    void knobStyleChanged(bool light);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    // The selection with its stand-ins back as the characters they show.
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    explicit ComposerTextView(ComposerSession &document);

    // The key table; false leaves the key to the standard handling.
    bool handleKey(QKeyEvent *event);
    bool handleControl(ControlKey key);
    bool handleReturn(QKeyEvent *event, Qt::KeyboardModifiers modifiers);
    // Qt's keys plus the line keys a shell user expects.
    bool handleLineKey(QKeyEvent *event, Qt::KeyboardModifiers modifiers);
    void insertNewline();
    // Inserts at the caret as one edit, controls as their stand-ins.
    void insertDraftText(const QString &text);
    void receiveImage(const QByteArray &data);
    void kill(QTextCursor cursor);
    void refreshAccessibility();
    void restartCaretBlink();

    ComposerStandIns *m_standIns = nullptr; // owned as a child
    QPointer<ComposerSession> m_composer;
    QString m_suggestedCommand;
    QColor m_suggestionColor;
    QColor m_caretColor;
    QBasicTimer m_caretBlink;
    bool m_caretShown = true;
    bool m_lightKnob = true;
    bool m_composing = false;
    QString m_killed; // the last text cut by a line key, for Ctrl+Y
};

// Tests of a pasteboard's contents.
namespace PasteboardContent {
// Offers PNG or TIFF data and neither text nor a file path.
bool carriesOnlyImage(const QMimeData &mime);
} // namespace PasteboardContent

} // namespace ovix
