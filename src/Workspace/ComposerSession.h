#pragma once

#include "Theme/ThemeApplicable.h"
#include "Workspace/ComposerEditorLink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

class QTextDocument;

namespace ovix {

class ThemeStore;

// Accessibility labels of the input bar's editors.
namespace ComposerLabels {
inline const QString generic = QStringLiteral("Editor de entrada");
inline const QString terminal = QStringLiteral("Comando para o terminal");
inline const QString assistant = QStringLiteral("Pergunta ao assistente");
} // namespace ComposerLabels

// The document of one input bar: its text on a QTextDocument with the
// document's own undo history, an edit counter and the flags the tab view
// reads. A tab owns two (the terminal and the assistant composer) for its
// whole life, and the document owns the one editor that shows it (made by
// the interface layer and handed over with adoptEditor()); the views that
// host the editor come and go.
//
// Main thread only. Every change of the text, whoever makes it (the editor,
// undo, redo, the operations below), advances `revision` by one and then
// updates `isEmpty` and `isBlank` and measures; each signal fires only on a
// real change. After close() the text stays but no operation changes it any
// more.
class ComposerSession : public QObject, public ThemeApplicable
{
    Q_OBJECT

public:
    // The editor's text sits this far inside its view, in pixels.
    static constexpr int kHorizontalInset = 12;
    static constexpr int kVerticalInset = 10;
    // The line height while no editor lays the text out.
    static constexpr int kFallbackLineHeight = 20;

    // The bar's height in pixels: one line of text up to six, with the insets.
    struct HeightRange {
        int lower = 0;
        int upper = 0;
        friend bool operator==(const HeightRange &, const HeightRange &) = default;
    };

    // Registers with `themeStore` when given (the tab gives the shared
    // store), which colours the editor from then on.
    explicit ComposerSession(const QString &accessibilityLabel, QObject *parent = nullptr,
                             ThemeStore *themeStore = nullptr);
    ~ComposerSession() override;

    const QUuid &id() const { return m_id; }
    const QString &accessibilityLabel() const { return m_accessibilityLabel; }
    // The document an editor shows and edits; its undo stack is this
    // document's own. It has no layout until an editor gives it one.
    // Characters that would act on the display stand in it as objects
    // (ComposerControls); text() reads them back.
    QTextDocument *document() const { return m_document; }

    QString text() const;
    void setText(const QString &text) { replace(text); }
    // Advances by exactly one (wrapping) on every change of the text.
    std::uint64_t revision() const { return m_revision; }
    bool isEmpty() const { return m_isEmpty; }
    // Empty, or only white space and line breaks.
    bool isBlank() const { return m_isBlank; }
    bool isClosed() const { return m_isClosed; }
    // Pixels the text needs, within heightRange() once measured; 40 before.
    int measuredHeight() const { return m_measuredHeight; }
    // From the editor's font as the layout sets its lines; with no editor,
    // from a line of kFallbackLineHeight.
    HeightRange heightRange() const;

    // The editor showing this document; null until one is adopted (and
    // should it be destroyed by someone else).
    ComposerEditorLink *editor() const { return m_editorObject ? m_editor : nullptr; }
    // Takes ownership of `editor` (a QObject), replacing and deleting any
    // earlier one; colours it at once when a theme was applied. An editor
    // adopted by a closed document is told so at once.
    void adoptEditor(ComposerEditorLink *editor);
    // The colours of the last theme applied; none before the first.
    const std::optional<ComposerColours> &colours() const { return m_colours; }

    // The whole draft becomes `text` as one undo step. Nothing happens when
    // closed or when the text is already `text`.
    void replace(const QString &text);
    // Puts back a saved draft, with nothing to undo; only into a document
    // never changed before (revision 0) and not closed.
    void restore(const QString &text);
    // Empties the draft when nothing changed it since `revision`, so that
    // text typed meanwhile survives. Returns whether it did.
    bool clear(std::uint64_t ifRevision);
    // For good: drops the undo history and stops following the document.
    // Only the first call acts.
    void close();
    // Sets measuredHeight() to what the laid-out text needs, clamped to
    // heightRange(); nothing without an editor.
    void measure();

    void applyTheme(const Theme &theme, const ThemeTokens &tokens) override;

signals:
    void revisionChanged();
    void isEmptyChanged();
    void isBlankChanged();
    void isClosedChanged();
    void measuredHeightChanged();

private:
    void documentContentsChanged();
    // A change step to `now`, the document's text.
    void changed(QString now);
    // Characters that would act on the display, wherever they came from,
    // become stand-ins within the edit that brought them (ComposerControls).
    void noteChange(int position, int removed, int added);
    void showStandIns();

    QUuid m_id;
    QString m_accessibilityLabel;
    QTextDocument *m_document;
    QString m_text; // the text as of the last change step
    std::uint64_t m_revision = 0;
    bool m_isEmpty = true;
    bool m_isBlank = true;
    bool m_isClosed = false;
    int m_measuredHeight = 40;
    ComposerEditorLink *m_editor = nullptr;
    QPointer<QObject> m_editorObject; // the editor as a QObject, to see it go
    std::optional<ComposerColours> m_colours;
    int m_changedFrom = -1; // the range edits added to since stand-ins were last shown
    int m_changedTo = -1;
    bool m_showingStandIns = false;
};

} // namespace ovix
