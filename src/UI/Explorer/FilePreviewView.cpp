/*
 * Builds a fixed-size preview sheet for one local file and starts reading it on the background
 * pool as soon as it is constructed. A stacked body shows a busy page while reading, then either
 * the text or a refusal. finishReading is the one place that leaves the busy page, and it accepts
 * only the first result. The footer buttons act on the file's URL or the read text through the two
 * callbacks handed in. The optional default-app button reports a failure in a header note and does
 * not close the sheet.
 */
#include "UI/Explorer/FilePreviewView.h"

#include "Explorer/ExplorerNames.h"
#include "Explorer/ExplorerReader.h"
#include "Explorer/PreviewLines.h"
#include "Platform/Desktop.h"
#include "Support/BackgroundPool.h"
#include "Support/MainThread.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Composer/ThemedView.h"
#include "UI/Explorer/ExplorerRules.h"
#include "UI/Explorer/ExplorerWidgets.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace ovix {

using ExplorerWidgets::divider;
using ExplorerWidgets::setPixels;

FilePreviewView::FilePreviewView(const QUrl &file, std::function<void(const QUrl &)> insertPath,
                                 std::function<void(const QString &, const QString &)> attachContext, QWidget *parent)
    : QDialog(parent, Qt::Sheet)
    , m_file(file)
    , m_insertPath(std::move(insertPath))
    , m_attachContext(std::move(attachContext))
{
    // WindowModal blocks input only to the window the sheet covers, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(700, 500);
    // The window title and the header label both go through ExplorerNames::shown, so they show the
    // same form of the name.
    setWindowTitle(ExplorerNames::shown(file.fileName()));
    const ThemeTokens tokens = ThemeScope::tokensFor(parent);
    // A sheet is a window of its own: it takes no palette from the one it
    // covers, so it gets the theme's itself.
    applyThemePalette(this, tokens);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *name = new QLabel(ExplorerNames::shown(file.fileName()), this);
    name->setTextFormat(Qt::PlainText);
    setPixels(name, 14, QFont::DemiBold);
    titles->addWidget(name);
    auto *subtitle = new QLabel(QStringLiteral("Prévia local · somente leitura"), this);
    setPixels(subtitle, 12);
    setTextColor(subtitle, toQColor(tokens.textSecondary));
    titles->addWidget(subtitle);
    // Hidden until finishReading learns that PreviewLines broke at least one long line.
    m_broken = new QLabel(PreviewLines::brokenNote(), this);
    m_broken->setObjectName(QStringLiteral("previewBrokenLines"));
    setPixels(m_broken, 12);
    setTextColor(m_broken, toQColor(tokens.textSecondary));
    m_broken->hide();
    titles->addWidget(m_broken);
    // Filled and shown only by openWithDefaultApplication's failure path; openNote() reads it as
    // empty while it is hidden.
    m_openNote = new QLabel(this);
    m_openNote->setObjectName(QStringLiteral("previewOpenNote"));
    m_openNote->setTextFormat(Qt::PlainText);
    m_openNote->setWordWrap(true);
    setPixels(m_openNote, 12);
    setTextColor(m_openNote, toQColor(tokens.danger));
    m_openNote->hide();
    titles->addWidget(m_openNote);
    header->addLayout(titles);
    header->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Concluído"), this);
    // autoDefault is off on every button here, so focusing a button never makes it the default
    // that Return would press.
    done->setAutoDefault(false);
    // Escape rejects the dialog too.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // Pages are added in the order reading, text, refused. finishReading selects them by index 1
    // and 2, so reordering these additions would show the wrong page.
    m_body = new QStackedWidget(this);
    auto *reading = new QWidget(m_body);
    auto *readingLayout = new QVBoxLayout(reading);
    readingLayout->addStretch(1);
    auto *progress = new QProgressBar(reading);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator, since the read reports
    // no progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    readingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    auto *readingText = new QLabel(QStringLiteral("Lendo arquivo…"), reading);
    readingLayout->addWidget(readingText, 0, Qt::AlignHCenter);
    readingLayout->addStretch(1);
    m_body->addWidget(reading);

    m_text = new QPlainTextEdit(m_body);
    m_text->setObjectName(QStringLiteral("previewText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Wrapping is off; finishReading breaks long lines beforehand with PreviewLines instead.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    m_text->setFont(fixed);
    m_text->document()->setDocumentMargin(16);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OverlayScrollerKeeper::keeper(*m_text).apply(OverlayScrollerKeeper::knobFor(tokens.background));
    m_body->addWidget(m_text);

    auto *refused = new QWidget(m_body);
    auto *refusedLayout = new QVBoxLayout(refused);
    refusedLayout->addStretch(1);
    auto *symbol = new AssistantSymbolView(QStringLiteral("doc.questionmark"), 40, refused);
    symbol->set(QStringLiteral("doc.questionmark"), 40, toQColor(tokens.textSecondary));
    refusedLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *refusedTitle = new QLabel(QStringLiteral("Prévia indisponível"), refused);
    setPixels(refusedTitle, 17, QFont::DemiBold);
    refusedLayout->addWidget(refusedTitle, 0, Qt::AlignHCenter);
    m_refusal = new QLabel(refused);
    m_refusal->setObjectName(QStringLiteral("previewRefusal"));
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setWordWrap(true);
    m_refusal->setAlignment(Qt::AlignHCenter);
    setTextColor(m_refusal, toQColor(tokens.textSecondary));
    refusedLayout->addWidget(m_refusal);
    refusedLayout->addStretch(1);
    m_body->addWidget(refused);
    layout->addWidget(m_body, 1);

    layout->addWidget(divider(this));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    // Offered only when something can open files; the refusals point at it
    // only then.
    const DefaultAppButton openButton = Desktop::canOpenFiles() ? DefaultAppButton::shown : DefaultAppButton::absent;
    if (openButton == DefaultAppButton::shown) {
        auto *open = new QPushButton(QStringLiteral("Abrir no app padrão"), this);
        open->setAutoDefault(false);
        connect(open, &QPushButton::clicked, this, &FilePreviewView::openWithDefaultApplication);
        footer->addWidget(open);
    }
    footer->addStretch(1);
    auto *insert = new QPushButton(QStringLiteral("Inserir caminho"), this);
    insert->setAutoDefault(false);
    connect(insert, &QPushButton::clicked, this, [this] {
        // The path is inserted only when a callback was given, but the sheet is accepted either
        // way.
        if (m_insertPath)
            m_insertPath(m_file);
        accept();
    });
    footer->addWidget(insert);
    m_attach = new QPushButton(QStringLiteral("Adicionar texto ao assistente"), this);
    m_attach->setAutoDefault(false);
    // Disabled until a read succeeds. The lambda also checks m_content, so a click without content
    // neither attaches nor closes the sheet.
    m_attach->setEnabled(false);
    connect(m_attach, &QPushButton::clicked, this, [this] {
        if (!m_content)
            return;
        if (m_attachContext)
            m_attachContext(m_file.toLocalFile(), *m_content);
        accept();
    });
    footer->addWidget(m_attach);
    layout->addLayout(footer);

    // The worker holds only a guarded pointer. The result is posted back to the main thread and
    // dropped there if the sheet has been destroyed in the meantime.
    QPointer<FilePreviewView> self(this);
    backgroundPool().start([self, file, openButton] {
        auto text = ExplorerReader::preview(file);
        std::optional<QString> content;
        std::optional<QString> error;
        // Each read sets exactly one of content or error, so finishReading gets either a text or a
        // refusal message.
        if (text)
            content = std::move(*text);
        else
            error = text.error().description(openButton);
        postToMainThread([self, content = std::move(content), error = std::move(error)] {
            if (self)
                self->finishReading(content, error);
        });
    });
}

void FilePreviewView::openWithDefaultApplication()
{
    // Clearing the previous failure first means a new attempt never shows a stale note.
    m_openNote->hide();
    QPointer<FilePreviewView> self(this);
    const QString name = ExplorerNames::shown(m_file.fileName());
    // nothingThere is true when the desktop call itself returns false and false when the failure
    // callback fires; desktopFailure words the note from it. The guarded pointer lets the callback
    // write to the label only while the sheet still exists.
    const auto say = [self, name](bool nothingThere) {
        if (!self)
            return;
        self->m_openNote->setText(ExplorerRules::desktopFailure(ExplorerRules::DesktopRequest::openDefault, nothingThere, name));
        self->m_openNote->show();
    };
    if (!Desktop::openWithDefaultApplication(m_file, [say] { say(false); }))
        say(true);
}

QString FilePreviewView::openNote() const
{
    return m_openNote->isHidden() ? QString() : m_openNote->text();
}

FilePreviewView::State FilePreviewView::state() const
{
    // Content wins over error, and neither being set means the read is still pending;
    // finishReading sets only one of them.
    if (m_content)
        return State::shown;
    return m_error ? State::refused : State::reading;
}

void FilePreviewView::finishReading(std::optional<QString> content, std::optional<QString> error)
{
    // Any result after the first is ignored, whether it comes from a second post or a direct call.
    if (state() != State::reading)
        return;
    if (content) {
        m_content = std::move(content);
        // Long lines broken, so laying them out does not stall the window;
        // the attachment keeps the text as read.
        const PreviewLines lines = PreviewLines::of(*m_content);
        m_text->setPlainText(lines.text);
        m_broken->setVisible(lines.broken);
        m_body->setCurrentIndex(1);
        m_attach->setEnabled(true);
    } else {
        // A failure with no message still leaves the reading state: the empty string makes state()
        // report refused.
        m_error = error.value_or(QString());
        m_refusal->setText(*m_error);
        m_body->setCurrentIndex(2);
    }
    // Emitted once per sheet, after the page and the attach button already reflect the result.
    emit readingFinished();
}

} // namespace ovix
