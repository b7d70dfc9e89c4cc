#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace ovix {

// The read-only preview of one local file, as a window-modal sheet of
// 700 × 500. It reads the file once, on a worker, when it is built; a result
// that comes after the sheet is gone is dropped. "Inserir caminho" and
// "Adicionar texto ao assistente" act and close it, Escape and "Concluído"
// close it, "Abrir no app padrão" (shown when something can open files) opens
// the file and leaves it open.
//
// Main thread; only the read runs on the global pool.
class FilePreviewView final : public QDialog
{
    Q_OBJECT

public:
    enum class State { reading, shown, refused };

    FilePreviewView(const QUrl &file, std::function<void(const QUrl &)> insertPath,
                    std::function<void(const QString &name, const QString &content)> attachContext,
                    QWidget *parent = nullptr);

    const QUrl &file() const { return m_file; }
    State state() const;
    const std::optional<QString> &content() const { return m_content; }
    const std::optional<QString> &error() const { return m_error; }

    // "Abrir no app padrão": when nothing opens the file, the header says
    // why (openNote(), empty while nothing failed).
    void openWithDefaultApplication();
    QString openNote() const;

    // The worker's result; dropped once the sheet holds one.
    void finishReading(std::optional<QString> content, std::optional<QString> error);

signals:
    void readingFinished();

private:
    QUrl m_file;
    std::function<void(const QUrl &)> m_insertPath;
    std::function<void(const QString &, const QString &)> m_attachContext;
    std::optional<QString> m_content;
    std::optional<QString> m_error;

    QStackedWidget *m_body = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_refusal = nullptr;
    QLabel *m_broken = nullptr;
    QLabel *m_openNote = nullptr;
    QPushButton *m_attach = nullptr;
};

} // namespace ovix
