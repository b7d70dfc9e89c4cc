#pragma once

#include "Explorer/RemoteEntry.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace ovix {

class RemoteProgressView;
class RemoteUnavailableView;

// The window-modal sheet that shows one remote file's text, read-only:
// the name, the text in the fixed font, "Prévia indisponível" with the
// reason, or "Lendo arquivo…" while it comes. Escape and "Concluído" close
// it; "Inserir caminho" asks for the path's insertion (the explorer
// inserts it and closes the sheet). Main thread.
class RemotePreviewSheet final : public QDialog
{
    Q_OBJECT

public:
    explicit RemotePreviewSheet(QWidget *parent);

    void showEntry(const RemoteEntry &entry);
    // Exactly one shows, in this order: the text, the failure, the progress.
    void setContent(const std::optional<QString> &preview, const std::optional<QString> &error);
    void setColors(const QColor &accent, const QColor &secondary);
    // The subtitle's and the text's fonts, for an explorer that sizes its own.
    void setFonts(const QFont &caption, const QFont &text);

    QPlainTextEdit *textView() const { return m_text; }
    RemoteUnavailableView *unavailableView() const { return m_unavailable; }
    RemoteProgressView *progressView() const { return m_progress; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *insertButton() const { return m_insert; }
    QWidget *shownContent() const;

signals:
    void insertRequested();

private:
    QLabel *m_name;
    QLabel *m_caption;
    // Says that long lines were broken for the preview.
    QLabel *m_broken;
    // The text last shown, as read.
    std::optional<QString> m_shown;
    QPushButton *m_done;
    QStackedWidget *m_stack;
    QPlainTextEdit *m_text;
    RemoteUnavailableView *m_unavailable;
    RemoteProgressView *m_progress;
    QPushButton *m_insert;
};

} // namespace ovix
