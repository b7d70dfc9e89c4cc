/*
 * Shows one fenced code block as a card and decides which actions it offers. offersOf turns the
 * block's language, text and state into Offers. The card builds a full and a compact header from
 * those offers, shows whichever fits its width, and places a warning row and the code, inside a
 * SidewaysScroller, below them. While a block streams in, only the new text reaches the code and
 * only the new characters are scanned for hidden ones, with m_checked and m_hidden carrying that
 * scan between calls. Headers are rebuilt only when the offers or the ready and cut states change;
 * the terminal's abilities only enable or disable buttons already built.
 */
#include "UI/Assistant/AssistantCodeCard.h"

#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantCodeText.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/LayoutProbe.h"
#include "UI/ThemeScope.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

namespace {

// Terminal actions need a ready shell block that was not cut short, and execution is never offered
// while executionBlock holds a value. A ready, uncut shell block with an execution block therefore
// gets terminalActions and warning true and runnable false: insert shows beside the warning, and
// execute does not.
AssistantCodeCard::Offers offersOf(const QString &language, const QString &text, bool isReady, bool offersExecute,
                                   bool isCut, bool hidden)
{
    AssistantCodeCard::Offers offers;
    offers.isShell = AssistantCommand::isShellLanguage(language);
    offers.command = AssistantCommand::text(text);
    // Dropping prompt markers neither adds nor removes hidden characters.
    offers.executionBlock = AssistantCommand::executionBlock(offers.command, hidden);
    offers.runnable = offersExecute && !offers.executionBlock;
    offers.copy = isReady;
    offers.terminalActions = isReady && offers.isShell && !isCut;
    offers.warning = offers.terminalActions && offers.executionBlock.has_value();
    return offers;
}

} // namespace

// Scans the whole text for hidden characters in one pass, unlike currentOffers, which reuses what
// the card scanned as the text arrived.
AssistantCodeCard::Offers AssistantCodeCard::offers(const QString &language, const QString &text, bool isReady,
                                                    bool offersExecute, bool isCut)
{
    return offersOf(language, text, isReady, offersExecute, isCut, AssistantCommand::hasHiddenCharacters(text));
}

AssistantCodeCard::Offers AssistantCodeCard::currentOffers()
{
    return offersOf(m_content.language, m_content.text, m_content.isReady, m_content.offersExecute, m_content.isCut,
                    hiddenSoFar());
}

// Scans only the characters added since the last call, and the result is sticky: once one is
// found, later text is not scanned, though m_checked still moves on. With m_checked at 5 and a
// 9-unit text ending in a high surrogate, units 5 to 7 are scanned and m_checked becomes 8, so the
// next call reads the whole pair. Only setContent resets the scan.
bool AssistantCodeCard::hiddenSoFar()
{
    // Up to a high surrogate at the end: its pair may still come.
    const QString &text = m_content.text;
    qsizetype end = text.size();
    if (end > m_checked && text[end - 1].isHighSurrogate())
        --end;
    if (end > m_checked) {
        m_hidden = m_hidden || AssistantCommand::hasHiddenCharacters(QStringView(text).sliced(m_checked, end - m_checked));
        m_checked = end;
    }
    return m_hidden;
}

// hiddenSoFar reads m_content, m_checked and m_hidden; they are declared before m_offers, so they
// are already set when this initializer runs.
AssistantCodeCard::AssistantCodeCard(Content content, QWidget *parent)
    : ThemedView(parent), m_content(std::move(content)),
      m_offers(offersOf(m_content.language, m_content.text, m_content.isReady, m_content.offersExecute,
                        m_content.isCut, hiddenSoFar()))
{
    setAttribute(Qt::WA_StyledBackground, false);
    setAccessibleName(m_content.language.isEmpty() ? QStringLiteral("Bloco de código")
                                                : QStringLiteral("Bloco de código ") + m_content.language);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    // The warning row is added first, but buildHeaders inserts both headers at positions 0 and 1,
    // so the column ends as full header, compact header, warning, code.
    m_warning = new QWidget(this);
    auto *warning = new QHBoxLayout(m_warning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    m_warningSymbol = new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), 12, m_warning);
    warning->addWidget(m_warningSymbol, 0, Qt::AlignTop);
    m_warningText = new QLabel(m_warning);
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setWordWrap(true);
    setTextSize(m_warningText, 12);
    warning->addWidget(m_warningText, 1);
    layout->addWidget(m_warning);

    m_code = new AssistantCodeText;
    // The code is one point smaller than the answer's text, never below 11: a size of 13 gives 12,
    // one of 11.5 gives 11.
    m_code->setFont(TextSize::monospaced(std::max(m_content.fontSize - 1, 11.0)));
    m_code->setText(m_content.text);
    m_code->setAccessibleName(QStringLiteral("Código"));
    m_scroller = new SidewaysScroller(m_code, this);
    layout->addWidget(m_scroller);
    buildHeaders();

    LayoutProbe::shared().track(QStringLiteral("codeCard"), this);
}

// Slot 0 of m_language and m_receiving belongs to the full header, slot 1 to the compact one. A
// block not yet ready gets only its language and a receiving label. A cut block gets an incomplete
// label and still its copy button, since terminalActions is false for it.
QWidget *AssistantCodeCard::buildHeader(bool compact)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const int index = compact ? 1 : 0;
    auto *language = new QLabel(m_content.language.isEmpty() ? QStringLiteral("comando") : m_content.language, row);
    language->setTextFormat(Qt::PlainText);
    QFont font = TextSize::sized(language->font(), 12);
    font.setWeight(QFont::Medium);
    language->setFont(font);
    m_language[index] = language;
    layout->addWidget(language);
    layout->addSpacing(4);
    layout->addStretch(1);
    const auto smallButton = [row](QAbstractButton *button) {
        setTextSize(button, 12);
        if (auto *push = qobject_cast<QPushButton *>(button)) {
            push->setFlat(true);
            push->setAutoDefault(false);
        } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
            tool->setAutoRaise(true);
        }
        (void)row;
    };

    if (!m_content.isReady) {
        m_receiving[index] = new QLabel(QStringLiteral("recebendo…"), row);
        setTextSize(m_receiving[index], 12);
        layout->addWidget(m_receiving[index]);
        return row;
    }
    if (m_content.isCut) {
        m_receiving[index] = new QLabel(QStringLiteral("incompleto"), row);
        setTextSize(m_receiving[index], 12);
        m_receiving[index]->setToolTip(QStringLiteral("A resposta terminou antes do fim deste bloco."));
        layout->addWidget(m_receiving[index]);
    }
    // The lambdas capture this copy of the command, so each button sends the command its header
    // was built for; a change in offers rebuilds the header and the capture with it.
    const QString command = m_offers.command;
    if (!compact) {
        m_copy = new QPushButton(QStringLiteral("Copiar"), row);
        smallButton(m_copy);
        m_copy->setAccessibleName(QStringLiteral("Copiar bloco de código"));
        connect(m_copy, &QPushButton::clicked, this, &AssistantCodeCard::copy);
        layout->addWidget(m_copy);
        LayoutProbe::shared().track(QStringLiteral("codeCardCopy"), m_copy);
        // Execute sits under the terminal actions, so runnable alone shows no button.
        if (m_offers.terminalActions) {
            m_insert = new QPushButton(QStringLiteral("Inserir na barra"), row);
            smallButton(m_insert);
            m_insert->setAccessibleName(QStringLiteral("Inserir na barra do terminal"));
            connect(m_insert, &QPushButton::clicked, this, [this, command] {
                if (m_content.insert)
                    m_content.insert(command);
            });
            layout->addWidget(m_insert);
            if (m_offers.runnable) {
                m_execute = new QPushButton(QStringLiteral("Executar"), row);
                smallButton(m_execute);
                m_execute->setAccessibleName(QStringLiteral("Executar no terminal"));
                connect(m_execute, &QPushButton::clicked, this, [this, command] {
                    if (m_content.requestExecute)
                        m_content.requestExecute(command);
                });
                layout->addWidget(m_execute);
                LayoutProbe::shared().track(QStringLiteral("codeCardExecute"), m_execute);
            }
        }
        return row;
    }
    m_copyIcon = new QToolButton(row);
    smallButton(m_copyIcon);
    m_copyIcon->setToolTip(QStringLiteral("Copiar bloco de código"));
    m_copyIcon->setAccessibleName(QStringLiteral("Copiar bloco de código"));
    connect(m_copyIcon, &QToolButton::clicked, this, &AssistantCodeCard::copy);
    layout->addWidget(m_copyIcon);
    if (m_offers.terminalActions) {
        m_menu = new QToolButton(row);
        smallButton(m_menu);
        m_menu->setPopupMode(QToolButton::InstantPopup);
        m_menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        m_menu->setToolTip(m_offers.runnable ? QStringLiteral("Inserir na barra ou executar no terminal")
                                             : QStringLiteral("Inserir na barra"));
        m_menu->setAccessibleName(QStringLiteral("Ações do comando"));
        auto *menu = new QMenu(m_menu);
        QAction *insert = menu->addAction(QStringLiteral("Inserir na barra"));
        // restyle picks each menu action's icon by this object name.
        insert->setObjectName(QStringLiteral("insert"));
        m_menuInsert = insert;
        connect(insert, &QAction::triggered, this, [this, command] {
            if (m_content.insert)
                m_content.insert(command);
        });
        if (m_offers.runnable) {
            QAction *execute = menu->addAction(QStringLiteral("Executar"));
            execute->setObjectName(QStringLiteral("execute"));
            m_menuExecute = execute;
            connect(execute, &QAction::triggered, this, [this, command] {
                if (m_content.requestExecute)
                    m_content.requestExecute(command);
            });
        }
        m_menu->setMenu(menu);
        layout->addWidget(m_menu);
        LayoutProbe::shared().track(QStringLiteral("codeCardMenu"), m_menu);
    }
    return row;
}

// Copies the code as it arrived, prompt markers included, not the command that insert and execute
// receive.
void AssistantCodeCard::copy() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_content.text);
}

// Every pointer into the old headers is cleared before the new ones are built. buildHeader then
// fills only the pointers its own header uses, and applyAbilities and restyle never touch a widget
// waiting for deletion.
void AssistantCodeCard::buildHeaders()
{
    // Either header may hold the focus: it goes later, hidden first.
    for (QWidget *header : {m_full, m_compactHeader}) {
        if (!header)
            continue;
        layout()->removeWidget(header);
        header->hide();
        header->deleteLater();
    }
    m_copy = m_insert = m_execute = nullptr;
    m_copyIcon = m_menu = nullptr;
    m_menuInsert = m_menuExecute = nullptr;
    m_receiving[0] = m_receiving[1] = nullptr;
    m_full = buildHeader(false);
    m_compactHeader = buildHeader(true);
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(0, m_full);
    column->insertWidget(1, m_compactHeader);
    // Visibility follows the last choice; after a rebuild setContent calls chooseHeader, since the
    // new full header may have another width.
    m_full->setVisible(!m_compact);
    m_compactHeader->setVisible(m_compact);

    // The text is set whenever an execution block exists, but the row shows only when
    // offers.warning is true, which also needs terminal actions.
    const QString reason = m_offers.executionBlock ? AssistantCommand::message(*m_offers.executionBlock) : QString();
    m_warningText->setText(reason);
    m_warning->setAccessibleName(QStringLiteral("Aviso: ") + reason);
    m_warning->setVisible(m_offers.warning);
    applyAbilities();
}

// Only enables and retitles what was built. restyle follows because the execute button's colour
// depends on canExecute.
void AssistantCodeCard::applyAbilities()
{
    if (m_insert) {
        m_insert->setEnabled(m_content.canInsert);
        m_insert->setToolTip(m_content.canInsert ? QStringLiteral("Põe o comando no rascunho do terminal, sem executar")
                                                 : QStringLiteral("O terminal não está pronto para receber texto"));
    }
    if (m_execute) {
        m_execute->setEnabled(m_content.canExecute);
        m_execute->setToolTip(m_content.canExecute ? QStringLiteral("Pede confirmação e executa no terminal")
                                                   : QStringLiteral("Precisa de um prompt livre e da barra do terminal vazia"));
    }
    if (m_menuInsert)
        m_menuInsert->setEnabled(m_content.canInsert);
    if (m_menuExecute)
        m_menuExecute->setEnabled(m_content.canExecute);
    restyle();
}

// With grew set and a text no shorter, only lengths are compared: 10 shown units and 14 new ones
// append units 10 to 13 and scan just those. Any other change sets the code whole and resets the
// scan, so the next hiddenSoFar reads from the start.
bool AssistantCodeCard::setContent(const Content &content, bool grew)
{
    if (content.language != m_content.language || content.fontSize != m_content.fontSize)
        return false;
    const qsizetype shownSize = m_content.text.size();
    const bool extends = grew && content.text.size() >= shownSize;
    const bool textChanged = extends ? content.text.size() != shownSize : content.text != m_content.text;
    const bool stateChanged = content.isReady != m_content.isReady || content.isCut != m_content.isCut
        || content.offersExecute != m_content.offersExecute;
    const bool abilitiesChanged =
        content.canInsert != m_content.canInsert || content.canExecute != m_content.canExecute;
    // The code grows in a copy of the card's own while it streams.
    QString text = std::move(m_content.text);
    // m_content takes every field of content while the card's own text is moved aside; after
    // takeGrowing that string is moved back in as m_content.text.
    m_content = content;
    textunits::takeGrowing(text, m_content.text, extends);
    m_content.text = std::move(text);
    if (textChanged) {
        if (extends) {
            m_code->append(QStringView(m_content.text).sliced(shownSize));
            hiddenSoFar();
        } else {
            m_code->setText(m_content.text);
            m_checked = 0;
            m_hidden = false;
        }
        m_scroller->fit();
    }
    // While a block arrives the card shows no actions and no warning: what
    // it offers is read once it is ready, not on every piece.
    if (stateChanged || (textChanged && m_content.isReady)) {
        Offers now = currentOffers();
        // A change of ready, cut or offersExecute rebuilds the headers even when the offers are
        // equal, because the receiving and incomplete labels follow those states. buildHeaders
        // already applies the abilities, so the method returns here.
        if (stateChanged || now != m_offers) {
            m_offers = std::move(now);
            buildHeaders();
            chooseHeader();
            return true;
        }
    }
    if (abilitiesChanged)
        applyAbilities();
    return true;
}

void AssistantCodeCard::appendText(QStringView more)
{
    if (more.isEmpty())
        return;
    // A ready card goes through setContent with grew left false, so the text is compared and set
    // whole and its offers are read again. A block still arriving only appends and scans, and no
    // header is rebuilt.
    if (m_content.isReady) {
        Content grown = m_content;
        grown.text.append(more);
        setContent(grown);
        return;
    }
    textunits::appendGrowing(m_content.text, more);
    m_code->append(more);
    m_scroller->fit();
    hiddenSoFar();
}

void AssistantCodeCard::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    chooseHeader();
}

// The layout's 12-pixel margins on each side leave the width minus 24. On a card 300 wide, a full
// header wanting 290 gives way to the compact one. The method returns early when the choice and
// the full header's visibility already agree.
void AssistantCodeCard::chooseHeader()
{
    // The full header when it fits the card's width, on width alone.
    const int available = width() - 24;
    const bool compact = m_full->sizeHint().width() > available;
    if (compact == m_compact && m_full->isHidden() == compact)
        return;
    m_compact = compact;
    m_full->setVisible(!compact);
    m_compactHeader->setVisible(compact);
}

// The styled background is off, so this rectangle, rounded by 8, is the card's only fill.
void AssistantCodeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, toQColor(tokens().background));
}

void AssistantCodeCard::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    for (QLabel *label : {m_language[0], m_language[1], m_receiving[0], m_receiving[1]}) {
        if (label)
            setTextColor(label, secondary);
    }
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{m_copy, m_insert})
        if (button)
            setTextColor(button, toQColor(theme.textPrimary));
    if (m_execute) {
        // Execute takes the accent colour only while it can run; otherwise it takes the secondary
        // colour like the labels.
        const QColor tint = m_content.canExecute ? toQColor(theme.accent) : secondary;
        setTextColor(m_execute, tint);
        m_execute->setIcon(assistantSymbolIcon(QStringLiteral("play"), tint, 12));
    }
    if (m_copyIcon)
        m_copyIcon->setIcon(assistantSymbolIcon(QStringLiteral("doc.on.doc"), secondary, 14));
    if (m_menu) {
        m_menu->setIcon(assistantSymbolIcon(QStringLiteral("ellipsis.circle"), secondary, 14));
        for (QAction *action : m_menu->menu()->actions())
            action->setIcon(assistantSymbolIcon(action->objectName() == u"execute" ? QStringLiteral("play")
                                                                                  : QStringLiteral("text.insert"),
                                                secondary, 14));
    }
    const QColor warning = toQColor(theme.warning);
    m_warningSymbol->set(QStringLiteral("exclamationmark.triangle"), 12, warning);
    setTextColor(m_warningText, warning);
    m_code->setTextColor(toQColor(theme.textPrimary));
    update();
}

// The content keeps its own size because widgetResizable is false. It is never scrolled
// vertically; instead fit fixes the area's height to it.
SidewaysScroller::SidewaysScroller(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->adjustSize();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fit();
}

// A 600-wide, 51-high content in a 380-wide viewport asks for 400 by 51 plus the bar's height.
QSize SidewaysScroller::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    const int bar = content.width() > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
    return QSize(std::min(content.width(), 400), content.height() + bar);
}

// A minimum width of zero lets the card narrow below the code, leaving the rest to sideways
// scrolling.
QSize SidewaysScroller::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void SidewaysScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

// The fixed height is set only when it or the minimum differs. A resize can show or hide the bar,
// so this runs on every resize.
void SidewaysScroller::fit()
{
    const int height = sizeHint().height();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace ovix
