/*
 * Shows a popup listing the commands of the tab's history that match its profile and the session's
 * history context, with one clickable HistoryRow per record. refresh rebuilds every row from
 * scratch whenever the tab's history, the session's context or its font size changes, then calls
 * restyle to colour the rows. Rows are kept as direct children of m_rowsBox and found again with
 * findChildren rather than stored. A click on a row calls pick, which writes the command into the
 * terminal composer, closes the popup and calls requestFocus. hideEvent turns every way of closing
 * into the closed signal.
 */
#include "UI/Composer/TabHistoryPopover.h"

#include "Platform/PortugueseLocale.h"
#include "Platform/TextSize.h"
#include "Support/RawText.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/LineLimit.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ovix {

namespace {
// Limits how many wrapped lines of a command a row shows.
constexpr int kHistoryMaximumLines = 3;
} // namespace

HistoryRow::HistoryRow(const CommandRecord &record, double fontSize, QWidget *parent)
    : QAbstractButton(parent), m_record(record), m_command(new QLabel(this)), m_date(new QLabel(this)),
      m_directory(new ElidedLabel(Qt::ElideMiddle, this)), m_exitCode(new QLabel(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(5);
    // The command uses the system monospace font at the session's font size. A size of 0 or less
    // keeps the system font's own size.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (fontSize > 0)
        mono = TextSize::sized(mono, fontSize);
    m_command->setFont(mono);
    m_command->setTextFormat(Qt::PlainText);
    // The row's width decides where the command wraps, never the other way.
    m_command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Until laid out, only the command's own line feeds count.
    limitCommand(QWIDGETSIZE_MAX);
    column->addWidget(m_command);

    auto *details = new QHBoxLayout;
    details->setSpacing(6);
    for (QLabel *label : {m_date, static_cast<QLabel *>(m_directory), m_exitCode}) {
        setTextSize(label, 12);
        label->setTextFormat(Qt::PlainText);
    }
    // The timestamp is converted to local time before the date is taken, then formatted in the
    // short Portuguese date form.
    m_date->setText(PortugueseLocale::locale().toString(record.timestamp.toDateTime().toLocalTime().date(), QLocale::ShortFormat));
    m_directory->setFullText(rawtext::shown(record.directory));
    // Records without an exit code hide this label, and the stretched directory label takes the
    // space.
    m_exitCode->setVisible(record.exitCode.has_value());
    if (record.exitCode)
        m_exitCode->setText(QString::asprintf("%d", int(*record.exitCode)));
    details->addWidget(m_date);
    details->addWidget(m_directory, 1);
    details->addWidget(m_exitCode);
    column->addLayout(details);

    // Child widgets ignore the mouse, so every press, hover and click reaches the row button
    // itself and it can emit clicked.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(record.command);
}

void HistoryRow::setColors(const QColor &primary, const QColor &secondary, const QColor &warning, const QColor &hover)
{
    setTextColor(m_command, primary);
    setTextColor(m_date, secondary);
    setTextColor(m_directory, secondary);
    // A non-zero exit code gets the warning colour. A missing code counts as 0 and stays
    // secondary.
    setTextColor(m_exitCode, m_record.exitCode.value_or(0) != 0 ? warning : secondary);
    m_hover = hover;
    update();
}

void HistoryRow::limitCommand(int width)
{
    // setText is skipped when the limited text is unchanged, so a resize that keeps the same
    // wrapping sets no new text.
    const QString shown = limitedLines(m_record.command, m_command->font(), width, kHistoryMaximumLines).join(u'\n');
    if (shown != m_command->text())
        m_command->setText(shown);
}

void HistoryRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const QMargins margins = layout()->contentsMargins();
    // The available width is the row width minus the layout's left and right margins (10 + 10), so
    // a 460 px row wraps the command at 440 px.
    limitCommand(event->size().width() - margins.left() - margins.right());
}

QSize HistoryRow::sizeHint() const
{
    // The height comes from the layout, which reflects the limited command text. The width keeps
    // the button's own hint, because the command label's Ignored horizontal policy asks for no
    // width.
    return {QAbstractButton::sizeHint().width(), layout()->sizeHint().height()};
}

void HistoryRow::paintEvent(QPaintEvent *)
{
    // Otherwise nothing is painted and the popup's background shows through. A pressed row gets
    // the hover fill as well.
    if (!m_hovering && !isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_hover);
}

void HistoryRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QList<CommandRecord> TabHistoryPopover::contextHistory(const QList<CommandRecord> &history, const QUuid &profileID,
                                                       const HistoryContext &context)
{
    QList<CommandRecord> records;
    // Both profile and context must match, and the input order is kept.
    for (const CommandRecord &record : history)
        if (record.profileID == profileID && record.context == context)
            records.append(record);
    return records;
}

TabHistoryPopover::TabHistoryPopover(TerminalTab &tab, QWidget *parent)
    : ThemedView(parent), m_tab(&tab), m_close(new QPushButton(QStringLiteral("Fechar"), this)),
      m_empty(new QLabel(QStringLiteral("Os comandos executados neste contexto aparecerão aqui."), this)),
      m_scroll(new QScrollArea(this)), m_rowsBox(new QWidget), m_rowsLayout(new QVBoxLayout(m_rowsBox))
{
    // As a Qt::Popup, the widget is a top-level window that the platform closes on a click outside
    // or on Escape, which then reaches hideEvent.
    setWindowFlags(Qt::Popup);
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);
    setFixedSize(kSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    auto *title = new QLabel(QStringLiteral("Histórico deste contexto"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setAccessibleDescription(QStringLiteral("título"));
    header->addWidget(title);
    header->addStretch(1);
    m_close->setAutoDefault(false);
    header->addWidget(m_close);
    column->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setContentsMargins(18, 18, 18, 18);
    column->addWidget(m_empty, 1);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top. refresh inserts row i at index i,
    // always before this stretch.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    // A resizable widget makes the rows box follow the viewport's width. With the horizontal bar
    // off, that width sets each row's width and so where its command wraps.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    // "Fechar" closes the popup, which hides it, so closed is emitted as well.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(&tab, &TerminalTab::historyChanged, this, &TabHistoryPopover::refresh);
    connect(&tab.session(), &TerminalSession::historyContextChanged, this, &TabHistoryPopover::refresh);
    connect(&tab.session(), &TerminalSession::fontSizeChanged, this, &TabHistoryPopover::refresh);
    refresh();
}

QList<HistoryRow *> TabHistoryPopover::rows() const
{
    return m_rowsBox->findChildren<HistoryRow *>(QString(), Qt::FindDirectChildrenOnly);
}

void TabHistoryPopover::refresh()
{
    // m_tab is a QPointer and reads null once the tab is destroyed, so the list is then left as it
    // is.
    if (!m_tab)
        return;
    // Old rows are deleted at once, so rows() later in this call, through restyle, sees only the
    // new ones.
    for (HistoryRow *row : rows())
        delete row;
    const QList<CommandRecord> records =
        contextHistory(m_tab->history(), m_tab->profileID(), m_tab->session().historyContext());
    const double fontSize = m_tab->session().fontSize();
    for (qsizetype i = 0; i < records.size(); ++i) {
        auto *row = new HistoryRow(records.at(i), fontSize, m_rowsBox);
        // Each lambda captures its own copy of the record, so it does not depend on the row or on
        // the records list after the next refresh.
        connect(row, &QAbstractButton::clicked, this, [this, record = records.at(i)] { pick(record); });
        m_rowsLayout->insertWidget(int(i), row);
    }
    // Exactly one of the empty message and the list is visible.
    m_empty->setVisible(records.isEmpty());
    m_scroll->setVisible(!records.isEmpty());
    // New rows get their theme colours only from restyle.
    restyle();
}

void TabHistoryPopover::pick(const CommandRecord &record)
{
    // The command goes to the terminal composer even when the tab is in assistant mode. If the tab
    // is gone, the popup still closes.
    if (m_tab)
        m_tab->terminalComposer().replace(record.command);
    close();
    // requestFocus is called after close, once the popup is hidden.
    if (requestFocus)
        requestFocus();
}

void TabHistoryPopover::hideEvent(QHideEvent *event)
{
    ThemedView::hideEvent(event);
    // Every hide passes here, whether from "Fechar", a pick or the platform, so closed fires once
    // per hide.
    emit closed();
}

void TabHistoryPopover::restyle()
{
    const ThemeTokens themeTokens = tokens();
    // A popup is a window of its own: it takes no palette from the bar.
    QPalette palette = themePalette(themeTokens);
    // Window and Base share the surface colour, so the empty message's area and the scroll area
    // match the popup.
    palette.setColor(QPalette::Window, toQColor(themeTokens.surface));
    palette.setColor(QPalette::Base, toQColor(themeTokens.surface));
    palette.setColor(QPalette::WindowText, toQColor(themeTokens.textPrimary));
    palette.setColor(QPalette::Text, toQColor(themeTokens.textPrimary));
    setPalette(palette);
    setTextColor(m_empty, toQColor(themeTokens.textSecondary));
    // Rows receive the primary, secondary and warning text colours, plus the selected-surface
    // colour used to fill a hovered or pressed row.
    for (HistoryRow *row : rows())
        row->setColors(toQColor(themeTokens.textPrimary), toQColor(themeTokens.textSecondary), toQColor(themeTokens.warning),
                       toQColor(themeTokens.surfaceSelected));
}

} // namespace ovix
