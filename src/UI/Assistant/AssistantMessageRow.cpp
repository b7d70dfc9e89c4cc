#include "UI/Assistant/AssistantMessageRow.h"

#include "Assistant/AssistantMessageParser.h"
#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantProse.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Assistant/AttachmentStrip.h"
#include "UI/ThemeScope.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
    // Under one text epoch the answer only grows: what was added is read,
    // not what came before.
    const bool grew = m_built && m_row.textEpoch != 0 && m_row.textEpoch == row.textEpoch
        && m_row.message.id == row.message.id && row.message.text.size() >= m_row.message.text.size();
    const bool kept = m_built && (row == m_row || updateBody(row, grew));
    // The text grows in a copy of the row's own while it streams.
    QString text = std::move(m_row.message.text);
    m_row = std::move(row);
    textunits::takeGrowing(text, m_row.message.text, grew);
    m_row.message.text = std::move(text);
    if (!kept)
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
    // The prose of the body shown so far may come back in the same place;
    // its views are kept for that.
    std::vector<ProseView *> reusable;
    for (const BodyPart &part : m_body)
        reusable.push_back(qobject_cast<ProseView *>(part.widget));
    m_body.clear();
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        QWidget *widget = item->widget();
        if (widget && std::find(reusable.begin(), reusable.end(), widget) == reusable.end()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *layout = item->layout()) {
            delete layout;
        }
        delete item;
    }
    m_copyAnswer = nullptr;
    const ThemeTokens theme = tokens();
    m_colors = {toQColor(theme.textPrimary), toQColor(theme.textSecondary), toQColor(theme.accent)};
    const QColor secondary = m_colors.secondary;
    const QColor primary = m_colors.primary;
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
        QFont font = TextSize::sized(name->font(), 12);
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
        setTextSize(label, fontSize);
        setTextColor(label, primary);
        m_layout->addWidget(label);
        return label;
    };
    m_resume = {};
    if (answer && !message.text.isEmpty()) {
        const std::vector<AssistantMessagePart> parts = AssistantMessageParser::parse(message.text, m_resume);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ProseView *old = i < reusable.size() ? reusable[i] : nullptr;
            QWidget *widget = makePart(parts[i], old);
            if (widget == old)
                reusable[i] = nullptr;
            m_layout->addWidget(widget);
            m_body.push_back({parts[i], widget});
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
            setTextSize(summary, 12);
            setTextColor(summary, secondary);
            line->addWidget(summary, 1);
            sent->setAccessibleName(QStringLiteral("Enviado junto: ") + message.contextSummary);
            m_layout->addWidget(sent);
        }
    }
    for (ProseView *unused : reusable) {
        if (unused) {
            unused->hide();
            unused->deleteLater();
        }
    }
    for (const AgentStep &step : m_row.steps)
        m_layout->addWidget(new AgentStepRow(step, fontSize, this));
    placeCopyAnswer(m_row);
    showParts();
}

void AssistantMessageRowView::placeCopyAnswer(const AssistantMessageRow &row)
{
    // Last in the row, once a complete answer without steps has text.
    const bool wanted = row.message.role == ChatMessage::Role::assistant && !row.message.text.isEmpty()
        && !row.isStreaming && row.steps.empty();
    if (wanted == (m_copyAnswer != nullptr))
        return;
    if (!wanted) {
        m_layout->removeWidget(m_copyAnswer);
        m_copyAnswer->hide();
        m_copyAnswer->deleteLater();
        m_copyAnswer = nullptr;
        return;
    }
    m_copyAnswer = new QPushButton(QStringLiteral("Copiar resposta"), this);
    m_copyAnswer->setFlat(true);
    m_copyAnswer->setAutoDefault(false);
    setTextSize(m_copyAnswer, 12);
    setTextColor(m_copyAnswer, m_colors.secondary);
    connect(m_copyAnswer, &QPushButton::clicked, this, &AssistantMessageRowView::copyAnswer);
    m_layout->addWidget(m_copyAnswer, 0, Qt::AlignLeft);
}

QWidget *AssistantMessageRowView::makePart(const AssistantMessagePart &part, ProseView *reusable)
{
    const double fontSize = m_row.fontSize;
    if (const auto *prose = part.prose()) {
        if (reusable && reusable->fontSize() == fontSize && reusable->textColor() == m_colors.primary
            && reusable->linkColor() == m_colors.accent) {
            reusable->setProse(prose->text);
            return reusable;
        }
        return new ProseView(prose->text, fontSize, m_colors.primary, m_colors.accent, this);
    }
    const auto *code = part.code();
    return new AssistantCodeCard(cardContent(*code, m_row), this);
}

AssistantCodeCard::Content AssistantMessageRowView::cardContent(const AssistantMessagePart::Code &code,
                                                                const AssistantMessageRow &row)
{
    AssistantCodeCard::Content content;
    content.language = code.language;
    content.text = code.text;
    // An answer that ended leaves no block receiving, closed or not.
    content.isReady = !row.isStreaming;
    content.isCut = !code.isClosed && !row.isStreaming;
    content.fontSize = row.fontSize;
    content.canInsert = row.canInsert;
    content.canExecute = row.canExecute;
    content.offersExecute = row.offersExecute;
    // Through the row: fresh callbacks reach cards built earlier.
    content.insert = [this](const QString &command) {
        if (m_row.insert)
            m_row.insert(command);
    };
    content.requestExecute = [this](const QString &command) {
        if (m_row.requestExecute)
            m_row.requestExecute(command);
    };
    return content;
}

bool AssistantMessageRowView::updateBody(const AssistantMessageRow &next, bool grew)
{
    const AssistantMessageRow &shown = m_row;
    const auto answerWithText = [](const AssistantMessageRow &row) {
        return row.message.role == ChatMessage::Role::assistant && !row.message.text.isEmpty();
    };
    // The text of an answer, whether it still arrives and what the terminal
    // allows may differ; everything else drawn stays.
    if (m_body.empty() || !answerWithText(shown) || !answerWithText(next) || shown.message.id != next.message.id
        || shown.message.images != next.message.images || shown.fontSize != next.fontSize
        || shown.showsAuthor != next.showsAuthor || shown.steps != next.steps)
        return false;
    const bool cardsChanged = shown.isStreaming != next.isStreaming || shown.canInsert != next.canInsert
        || shown.canExecute != next.canExecute || shown.offersExecute != next.offersExecute;
    std::optional<std::vector<AssistantMessagePart>> grown;
    m_onlyBlockGrew = false;
    m_keptParts = 0;
    m_resumedPart = -1;
    if (grew ? shown.message.text.size() == next.message.text.size() : shown.message.text == next.message.text) {
        grown = bodyParts();
        m_keptParts = m_body.size();
    } else
        grown = grownParts(next.message.text, grew);
    // Only the open block at the end grew: its card takes what was added.
    if (grown && m_onlyBlockGrew && !cardsChanged) {
        auto *card = static_cast<AssistantCodeCard *>(m_body.back().widget);
        card->appendText(QStringView(next.message.text).sliced(shown.message.text.size()));
        m_body.back().part = std::move(grown->back());
        placeCopyAnswer(next);
        return true;
    }
    const std::vector<AssistantMessagePart> parts =
        grown ? std::move(*grown) : AssistantMessageParser::parse(next.message.text, m_resume);
    const int first = m_layout->indexOf(m_body.front().widget);
    std::vector<BodyPart> body;
    body.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const AssistantMessagePart &part = parts[i];
        if (i >= m_body.size()) {
            QWidget *widget = part.prose() ? static_cast<QWidget *>(makePart(part, nullptr))
                                           : new AssistantCodeCard(cardContent(*part.code(), next), this);
            m_layout->insertWidget(first + int(i), widget);
            body.push_back({part, widget});
            continue;
        }
        BodyPart &old = m_body[i];
        // Parts settled before the one taken up again are the same.
        if (i < m_keptParts && (part.prose() || !cardsChanged)) {
            body.push_back(std::move(old));
            continue;
        }
        // A part kept or taken up again has the text it had, or more.
        const bool partGrew = i < m_keptParts || qsizetype(i) == m_resumedPart;
        QWidget *widget = nullptr;
        if (qsizetype(i) != m_resumedPart && old.part.kind == part.kind && (part.prose() || !cardsChanged)) {
            widget = old.widget;
        } else if (part.prose() && old.part.prose()) {
            auto *view = static_cast<ProseView *>(old.widget);
            view->setProse(part.prose()->text, partGrew);
            widget = view;
        } else if (part.code() && old.part.code()
                   && static_cast<AssistantCodeCard *>(old.widget)->setContent(cardContent(*part.code(), next),
                                                                               partGrew)) {
            widget = old.widget;
        }
        if (!widget) {
            widget = part.prose() ? static_cast<QWidget *>(makePart(part, nullptr))
                                  : new AssistantCodeCard(cardContent(*part.code(), next), this);
            const int at = m_layout->indexOf(old.widget);
            m_layout->removeWidget(old.widget);
            old.widget->hide();
            old.widget->deleteLater();
            m_layout->insertWidget(at, widget);
        }
        AssistantMessagePart kept = part;
        if (auto *prose = std::get_if<AssistantMessagePart::Prose>(&kept.kind)) {
            if (auto *was = std::get_if<AssistantMessagePart::Prose>(&old.part.kind)) {
                // Prose that streams grows in a copy of the row's own.
                QString text = std::move(was->text);
                textunits::takeGrowing(text, prose->text);
                prose->text = std::move(text);
            }
        }
        body.push_back({std::move(kept), widget});
    }
    for (std::size_t i = parts.size(); i < m_body.size(); ++i) {
        m_layout->removeWidget(m_body[i].widget);
        m_body[i].widget->hide();
        m_body[i].widget->deleteLater();
    }
    m_body = std::move(body);
    placeCopyAnswer(next);
    showParts();
    return true;
}

std::optional<std::vector<AssistantMessagePart>> AssistantMessageRowView::grownParts(const QString &text, bool grew)
{
    // An answer that grew at its end is parsed again from the last line of
    // the text shown only: the parts before it stay, the one open there
    // grows in place. The usual step of a long block that streams is lines
    // added to a fence that is open and past its first line: only the
    // block grows, by what was added.
    m_onlyBlockGrew = false;
    const QString &shown = m_row.message.text;
    if (m_body.empty() || text.size() <= shown.size() || m_resume.size != shown.size()
        || m_resume.settledParts > m_body.size() || (!grew && !text.startsWith(shown)))
        return std::nullopt;
    const QStringView added = QStringView(text).sliced(shown.size());
    const AssistantMessagePart::Code *code = m_body.back().part.code();
    const bool openBlock = code && !code->isClosed && !code->text.isEmpty();
    const qsizetype blockSize = openBlock ? code->text.size() : 0;
    const std::int64_t lastID = m_body.back().part.id;
    // The open part's text is taken from the body, which is replaced next:
    // it grows in place instead of being copied whole.
    const std::size_t open = m_resume.settledParts;
    std::vector<AssistantMessagePart> parts;
    parts.reserve(m_body.size() + 1);
    for (std::size_t i = 0; i < m_body.size(); ++i)
        parts.push_back(i == open ? std::move(m_body[i].part) : m_body[i].part);
    if (!AssistantMessageParser::parseGrown(text, parts, m_resume)) {
        // Refused before reading: the body keeps its part.
        if (open < m_body.size())
            m_body[open].part = std::move(parts[open]);
        return std::nullopt;
    }
    m_keptParts = open;
    m_resumedPart = qsizetype(open);
    const AssistantMessagePart::Code *now = parts.empty() ? nullptr : parts.back().code();
    m_onlyBlockGrew = openBlock && parts.size() == m_body.size() && parts.back().id == lastID && now && !now->isClosed
        && now->text.size() == blockSize + added.size();
    return parts;
}

std::vector<AssistantMessagePart> AssistantMessageRowView::bodyParts() const
{
    std::vector<AssistantMessagePart> parts;
    parts.reserve(m_body.size());
    for (const BodyPart &part : m_body)
        parts.push_back(part.part);
    return parts;
}

void AssistantMessageRowView::showParts()
{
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
    // Colours are baked in when the row is built: build again when they
    // changed (a row is restyled each time it is shown, too).
    if (!m_built)
        return;
    const ThemeTokens theme = tokens();
    const Colors now{toQColor(theme.textPrimary), toQColor(theme.textSecondary), toQColor(theme.accent)};
    if (now != m_colors)
        rebuild();
}

ProseView::ProseView(const QString &prose, double fontSize, const QColor &textColor, const QColor &linkColor,
                     QWidget *parent)
    : QTextBrowser(parent), m_prose(prose), m_target(prose), m_fontSize(fontSize), m_linkColor(linkColor)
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
    // Read-only text that grows while it streams keeps no undo history.
    document()->setUndoRedoEnabled(false);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    fill();
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        // Only web addresses ever open, whatever reached the document.
        if (AssistantProse::isWebLink(url.toString()))
            QDesktopServices::openUrl(url);
    });
    fit();
}

QColor ProseView::textColor() const
{
    return palette().color(QPalette::Text);
}

void ProseView::setProse(const QString &prose, bool grew)
{
    const bool extends = grew && prose.size() >= m_target.size();
    textunits::takeGrowing(m_target, prose, extends);
    if (!extends)
        m_prefixKnown = false;
    catchUp();
}

void ProseView::catchUp()
{
    const QString &prose = m_target;
    if (!m_prefixKnown) {
        m_prefixKnown = true;
        if (!prose.startsWith(m_prose)) {
            m_prose = prose;
            fill();
            fit();
            return;
        }
    }
    if (prose.size() == m_prose.size())
        return;
    QElapsedTimer timer;
    timer.start();
    const qsizetype from = m_prose.size();
    // A burst is laid out a bounded stretch at a time, each on its own
    // turn of the event loop, so typing and painting go on between them.
    qsizetype end = prose.size();
    if (end - m_prose.size() > m_stretch) {
        // Cut after a line break, or else a space, so that the cut seldom
        // falls inside markup that would be styled again once it closes.
        const QStringView stretch = QStringView(prose).sliced(m_prose.size(), m_stretch);
        qsizetype cut = stretch.lastIndexOf(u'\n');
        if (cut < 0)
            cut = stretch.lastIndexOf(u' ');
        end = cut >= 0 ? m_prose.size() + cut + 1 : m_prose.size() + m_stretch;
        if (prose[end].isLowSurrogate())
            --end;
        if (!m_catchingUp) {
            m_catchingUp = true;
            QTimer::singleShot(0, this, [this] {
                m_catchingUp = false;
                catchUp();
            });
        }
    }
    // What shows grows in a copy of its own: sharing the text it catches up
    // with would make that copy itself whole at its next piece.
    if (!m_prose.isEmpty() && m_prose.isDetached())
        textunits::appendGrowing(m_prose, QStringView(prose).sliced(m_prose.size(), end - m_prose.size()));
    else
        m_prose = QString(prose.constData(), end);
    // Only the text after the last settled line start is read and styled
    // again; the document before it stays as it is.
    qsizetype settled = 0;
    std::vector<ProseRun> tail = AssistantProse::runsFrom(m_prose, m_settled, settled);
    std::vector<ProseRun> extension;
    // A carriage return at the end may pair with a newline still to come
    // into one break: the tail is written again then.
    const bool mayExtend = m_tail.empty() || !m_tail.back().text.endsWith(u'\r');
    if (mayExtend && !m_tail.empty() && AssistantProse::extends(m_tail, tail, extension)) {
        AssistantProse::append(*document(), extension, m_fontSize, font(), m_linkColor);
    } else {
        QTextCursor cursor(document());
        cursor.setPosition(m_settledEnd);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        AssistantProse::append(*document(), tail, m_fontSize, font(), m_linkColor);
    }
    m_tail = std::move(tail);
    settle(settled);
    fit();
    // The next stretch is as long as the budget allows at the pace this
    // one was laid out (fonts and scripts differ in cost).
    const qsizetype laid = end - from;
    if (laid >= kMinStretch) {
        const double perCharacter = double(std::max<qint64>(timer.nsecsElapsed(), 1)) / double(laid);
        m_stretch = std::clamp(qsizetype(double(kStretchBudgetNs) / perCharacter), kMinStretch, kStretch);
    }
}

void ProseView::settle(qsizetype settled)
{
    if (settled <= m_settled)
        return;
    // The stretch up to `settled` is styled for good: where it ends in the
    // document is kept, and the tail starts after it.
    qsizetype ignored = 0;
    m_settledEnd +=
        AssistantProse::documentLength(AssistantProse::runsFrom(QStringView(m_prose).first(settled), m_settled, ignored));
    m_settled = settled;
    m_tail = AssistantProse::runsFrom(m_prose, m_settled, ignored);
}

void ProseView::fill()
{
    ++m_fills;
    m_settled = 0;
    m_settledEnd = 0;
    qsizetype settled = 0;
    m_tail = AssistantProse::runsFrom(m_prose, 0, settled, &m_prose);
    QTextDocument &document = *this->document();
    document.clear();
    QFont base = TextSize::sized(font(), m_fontSize);
    document.setDefaultFont(base);
    AssistantProse::append(document, m_tail, m_fontSize, font(), m_linkColor);
    settle(settled);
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
    // Setting the width lays the whole document out again, even when it is
    // the same width.
    const qreal width = std::max(viewport()->width(), 40);
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace ovix
