/*
 * Shows one remote file in a fixed-size, window-modal dialog. The header carries the name, a
 * caption and a note on broken lines, a stack holds the text, the unavailable view and the
 * progress view, and the footer holds the insert button. showEntry resets the sheet to progress
 * for a new file; setContent then picks the page and remembers the last text, so a repeat of the
 * same text leaves the editor untouched. The insert button only emits insertRequested.
 */
#include "UI/Explorer/RemotePreviewSheet.h"

#include "Explorer/ExplorerNames.h"
#include "Explorer/PreviewLines.h"
#include "UI/Explorer/RemoteExplorerParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ovix {

// The unavailable view gets an empty action text, so it has no button. The three pages are created
// as children of m_stack.
RemotePreviewSheet::RemotePreviewSheet(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLabel(this))
    , m_caption(new QLabel(QStringLiteral("Prévia remota · somente leitura"), this))
    , m_broken(new QLabel(PreviewLines::brokenNote(), this))
    , m_done(new QPushButton(QStringLiteral("Concluído"), this))
    , m_stack(new QStackedWidget(this))
    , m_text(new QPlainTextEdit(m_stack))
    , m_unavailable(new RemoteUnavailableView(QStringLiteral("Prévia indisponível"), QStringLiteral("doc.questionmark"),
                                              QString(), m_stack))
    , m_progress(new RemoteProgressView(QStringLiteral("Lendo arquivo…"), m_stack))
    , m_insert(new QPushButton(QStringLiteral("Inserir caminho"), this))
{
    setWindowModality(Qt::WindowModal);
    // With a fixed size and no wrapping, long lines scroll instead of growing the window.
    setFixedSize(700, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *titles = new QVBoxLayout;
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(RemoteExplorerFonts::headline());
    m_caption->setFont(RemoteExplorerFonts::caption());
    titles->addWidget(m_name);
    titles->addWidget(m_caption);
    m_broken->setObjectName(QStringLiteral("previewBrokenLines"));
    m_broken->setFont(RemoteExplorerFonts::caption());
    // Stays hidden until setContent finds broken lines.
    m_broken->hide();
    titles->addWidget(m_broken);
    header->addLayout(titles);
    header->addStretch(1);
    // Escape reaches reject() through the dialog itself; Return does nothing.
    m_done->setAutoDefault(false);
    header->addWidget(m_done);
    layout->addLayout(header);
    layout->addWidget(remoteExplorerDivider(this));

    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The system fixed-pitch font keeps columns aligned; setFonts can replace it.
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->document()->setDocumentMargin(16);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_unavailable);
    m_stack->addWidget(m_progress);
    layout->addWidget(m_stack, 1);
    layout->addWidget(remoteExplorerDivider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->addStretch(1);
    m_insert->setAutoDefault(false);
    footer->addWidget(m_insert);
    layout->addLayout(footer);

    // "Concluído" rejects, just as Escape does.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, &RemotePreviewSheet::insertRequested);
}

void RemotePreviewSheet::showEntry(const RemoteEntry &entry)
{
    m_name->setText(ExplorerNames::shown(entry.name));
    setWindowTitle(ExplorerNames::shown(entry.name));
    // With neither text nor error, the text is cleared and the progress page shows.
    setContent(std::nullopt, std::nullopt);
}

void RemotePreviewSheet::setContent(const std::optional<QString> &preview, const std::optional<QString> &error)
{
    if (preview) {
        // Unchanged text skips PreviewLines::of and setPlainText, so the scroll position and
        // selection survive a repeated result.
        if (m_shown != preview) {
            m_shown = preview;
            // PreviewLines gives both the text to show and whether any line was broken to produce
            // it.
            const PreviewLines lines = PreviewLines::of(*preview);
            m_text->setPlainText(lines.text);
            m_broken->setVisible(lines.broken);
        }
        m_stack->setCurrentWidget(m_text);
    } else {
        // The old text never flashes when another file opens.
        m_text->clear();
        m_shown.reset();
        m_broken->hide();
        // An error takes precedence over progress when there is no text.
        if (error) {
            m_unavailable->setDescription(*error);
            m_stack->setCurrentWidget(m_unavailable);
        } else {
            m_stack->setCurrentWidget(m_progress);
        }
    }
}

void RemotePreviewSheet::setFonts(const QFont &caption, const QFont &text)
{
    m_caption->setFont(caption);
    m_text->setFont(text);
}

void RemotePreviewSheet::setColors(const QColor &accent, const QColor &secondary)
{
    // The symbol and the description both take the secondary colour; the accent is not used.
    m_unavailable->setColors(secondary, secondary);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, secondary);
    m_caption->setPalette(palette);
    m_broken->setPalette(palette);
    Q_UNUSED(accent);
}

QWidget *RemotePreviewSheet::shownContent() const
{
    return m_stack->currentWidget();
}

} // namespace ovix
