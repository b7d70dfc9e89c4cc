#include "UI/Assistant/AssistantMessageRow.h"

#include "Assistant/AssistantMessageParser.h"
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantProse.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Assistant/AttachmentStrip.h"
#include "UI/ThemeScope.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace ovix {

AssistantMessageRowView::AssistantMessageRowView(QWidget *parent)
    : ThemedView(parent), m_layout(new QVBoxLayout(this)), m_copyAction(new QAction(QStringLiteral("Copiar"), this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The named action of the row: reachable from the context menu.
    addAction(m_copyAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_copyAction, &QAction::triggered, this, [this] {
        if (m_row.message.role == ChatMessage::Role::assistant)
            copyAnswer();
    });
}

void AssistantMessageRowView::setRow(AssistantMessageRow row)
{
    const bool same = m_built && row == m_row;
    m_row = std::move(row);
    if (!same)
        rebuild();
}

void AssistantMessageRowView::copyAnswer() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_row.message.text);
}

void AssistantMessageRowView::rebuild()
{
    m_built = true;
    ++m_builds;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        else if (QLayout *layout = item->layout())
            delete layout;
        delete item;
    }
    m_copyAnswer = nullptr;
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    const QColor primary = toQColor(theme.textPrimary);
    const ChatMessage &message = m_row.message;
    const bool answer = message.role == ChatMessage::Role::assistant;
    const double fontSize = m_row.fontSize;

    if (m_row.showsAuthor) {
        auto *author = new QWidget(this);
        auto *line = new QHBoxLayout(author);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *symbol = new AssistantSymbolView(answer ? QStringLiteral("sparkles") : QStringLiteral("person.crop.circle"),
                                               12, author);
        symbol->set(symbol->name(), 12, secondary, true);
        line->addWidget(symbol);
        auto *name = new QLabel(answer ? QStringLiteral("OVIX") : QStringLiteral("Você"), author);
        QFont font = name->font();
        font.setPointSizeF(12);
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
        setTextColor(name, secondary);
        line->addWidget(name);
        line->addStretch(1);
        author->setAccessibleName(name->text());
        m_layout->addWidget(author);
    }
    if (!message.images.empty()) {
        auto *strip = new AttachmentStrip(this);
        strip->set(message.images);
        m_layout->addWidget(strip);
    }
    const auto plainText = [&](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setPointSize(label, fontSize);
        setTextColor(label, primary);
        m_layout->addWidget(label);
        return label;
    };
    if (answer && !message.text.isEmpty()) {
        for (const AssistantMessagePart &part : AssistantMessageParser::parse(message.text)) {
            if (const auto *prose = part.prose()) {
                m_layout->addWidget(new ProseView(prose->text, fontSize, primary, toQColor(theme.accent), this));
            } else if (const auto *code = part.code()) {
                AssistantCodeCard::Content content;
                content.language = code->language;
                content.text = code->text;
                content.isReady = code->isClosed && !m_row.isStreaming;
                content.fontSize = fontSize;
                content.canInsert = m_row.canInsert;
                content.canExecute = m_row.canExecute;
                content.offersExecute = m_row.offersExecute;
                // Through the row: fresh callbacks reach cards built earlier.
                content.insert = [this](const QString &command) {
                    if (m_row.insert)
                        m_row.insert(command);
                };
                content.requestExecute = [this](const QString &command) {
                    if (m_row.requestExecute)
                        m_row.requestExecute(command);
                };
                m_layout->addWidget(new AssistantCodeCard(std::move(content), this));
            }
        }
    } else if (answer && m_row.steps.empty()) {
        plainText(QStringLiteral("…"));
    } else if (!answer) {
        plainText(message.text.isEmpty() ? QStringLiteral("…") : message.text);
        if (!message.contextSummary.isEmpty()) {
            auto *sent = new QWidget(this);
            auto *line = new QHBoxLayout(sent);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto *clip = new AssistantSymbolView(QStringLiteral("paperclip"), 12, sent);
            clip->set(clip->name(), 12, secondary);
            line->addWidget(clip, 0, Qt::AlignTop);
            auto *summary = new QLabel(message.contextSummary, sent);
            summary->setTextFormat(Qt::PlainText);
            summary->setWordWrap(true);
            setPointSize(summary, 12);
            setTextColor(summary, secondary);
            line->addWidget(summary, 1);
            sent->setAccessibleName(QStringLiteral("Enviado junto: ") + message.contextSummary);
            m_layout->addWidget(sent);
        }
    }
    for (const AgentStep &step : m_row.steps)
        m_layout->addWidget(new AgentStepRow(step, fontSize, this));
    if (answer && !message.text.isEmpty() && !m_row.isStreaming && m_row.steps.empty()) {
        m_copyAnswer = new QPushButton(QStringLiteral("Copiar resposta"), this);
        m_copyAnswer->setFlat(true);
        m_copyAnswer->setAutoDefault(false);
        setPointSize(m_copyAnswer, 12);
        setTextColor(m_copyAnswer, secondary);
        connect(m_copyAnswer, &QPushButton::clicked, this, &AssistantMessageRowView::copyAnswer);
        m_layout->addWidget(m_copyAnswer, 0, Qt::AlignLeft);
    }
    // A layout shows the children added to a visible widget only later; a
    // layout pass in between would see just the author line, and the list
    // would shrink under a reader who scrolled up and clamp their place.
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *widget = m_layout->itemAt(i)->widget();
        if (widget && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
    }
}

void AssistantMessageRowView::restyle()
{
    // Colours are baked in when the row is built: build again.
    if (m_built)
        rebuild();
}

ProseView::ProseView(const QString &prose, double fontSize, const QColor &textColor, const QColor &linkColor,
                     QWidget *parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    AssistantProse::attributed(*document(), prose, fontSize, font(), linkColor);
    setAccessibleName(document()->toPlainText());
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        // Only web addresses ever open, whatever reached the document.
        if (AssistantProse::isWebLink(url.toString()))
            QDesktopServices::openUrl(url);
    });
    fit();
}

QSize ProseView::sizeHint() const
{
    return QSize(QTextBrowser::sizeHint().width(), height());
}

QSize ProseView::minimumSizeHint() const
{
    return QSize(0, height());
}

void ProseView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fit();
}

void ProseView::fit()
{
    document()->setTextWidth(std::max(viewport()->width(), 40));
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace ovix
