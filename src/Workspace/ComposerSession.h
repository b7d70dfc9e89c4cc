#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>

class QTextDocument;

namespace ovix {

// Accessibility labels of the input bar's editors.
namespace ComposerLabels {
inline const QString generic = QStringLiteral("Editor de entrada");
inline const QString terminal = QStringLiteral("Comando para o terminal");
inline const QString assistant = QStringLiteral("Pergunta ao assistente");
} // namespace ComposerLabels

// The document of one input bar: its text on a QTextDocument with the
// document's own undo history, an edit counter and the flags the tab view
// reads. A tab owns two (the terminal and the assistant composer) for its
// whole life; the editor that shows the document comes and goes.
//
// Main thread only. Every change of the text, whoever makes it (the editor,
// undo, redo, the operations below), advances `revision` by one and then
// updates `isEmpty` and `isBlank`; each signal fires only on a real change.
// After close() the text stays but no operation changes it any more.
class ComposerSession : public QObject
{
    Q_OBJECT

public:
    explicit ComposerSession(const QString &accessibilityLabel, QObject *parent = nullptr);
    ~ComposerSession() override;

    const QUuid &id() const { return m_id; }
    const QString &accessibilityLabel() const { return m_accessibilityLabel; }
    // The document an editor shows and edits; its undo stack is this
    // document's own. It has no layout until an editor gives it one.
    QTextDocument *document() const { return m_document; }

    QString text() const;
    void setText(const QString &text) { replace(text); }
    // Advances by exactly one (wrapping) on every change of the text.
    std::uint64_t revision() const { return m_revision; }
    bool isEmpty() const { return m_isEmpty; }
    // Empty, or only white space and line breaks.
    bool isBlank() const { return m_isBlank; }
    bool isClosed() const { return m_isClosed; }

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

signals:
    void revisionChanged();
    void isEmptyChanged();
    void isBlankChanged();
    void isClosedChanged();

private:
    void documentContentsChanged();
    void changed();

    QUuid m_id;
    QString m_accessibilityLabel;
    QTextDocument *m_document;
    QString m_text; // the text as of the last change step
    std::uint64_t m_revision = 0;
    bool m_isEmpty = true;
    bool m_isBlank = true;
    bool m_isClosed = false;
};

} // namespace ovix
