#include "UI/Composer/DestinationBar.h"

#include "Models/AssistantProvider.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/AdaptiveLabel.h"
#include "UI/Composer/AnswerMenu.h"
#include "UI/Composer/FolderChip.h"
#include "UI/Composer/TabHistoryPopover.h"
#include "UI/Composer/TerminalWords.h"
#include "UI/Composer/ToolsMenu.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace ovix {

namespace {

constexpr int kBarSpacing = 12;
constexpr int kBarPadding = 14;

// Flat buttons reached by Tab but not taking focus on click.
QToolButton *barButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

DestinationBar::DestinationBar(Workspace &workspace, TerminalTab &tab, AssistantPreferences &preferences,
                               const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_workspace(workspace), m_tab(&tab), m_preferences(preferences),
      m_chip(new FolderChip(tab.session(), true, this)), m_controls(new QWidget(this)),
      m_history(barButton(m_controls)), m_keyboard(barButton(m_controls)), m_picker(new QWidget(m_controls)),
      m_pickerGroup(new QButtonGroup(this)), m_answer(new AnswerMenu(preferences, m_controls)),
      m_tools(new ToolsMenu(tab.session(), m_controls))
{
    setTextSize(this, 14);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBarPadding, 0, kBarPadding, 0);
    row->setSpacing(kBarSpacing);
    // The chip takes a stretch of 1, so it gets whatever width the controls leave.
    row->addWidget(m_chip, 1);
    row->addWidget(m_controls);

    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(kBarSpacing);
    m_history->setToolTip(QStringLiteral("Comandos executados neste contexto"));
    m_history->setCheckable(true);
    connect(m_history, &QToolButton::clicked, this, [this] { setShowingHistory(!m_showingHistory); });
    m_keyboard->setToolTip(TerminalWords::focusTerminalHelp);
    m_keyboard->setAccessibleName(TerminalWords::focusTerminalLabel);
    m_keyboard->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(m_keyboard, &QToolButton::clicked, this, [this] {
        // focusTerminal may be empty; the click then does nothing.
        if (focusTerminal)
            focusTerminal();
    });
    controls->addWidget(m_history);
    controls->addWidget(m_keyboard);

    auto *segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_picker->setFixedWidth(kPickerWidth);
    m_picker->setAccessibleName(QStringLiteral("Destino da entrada"));
    m_picker->setToolTip(QStringLiteral("Para onde vai o texto · ") + keys.toggleDestination
                         + QStringLiteral(" · agente ") + keys.toggleAgent);
    m_pickerGroup->setExclusive(true);
    // Each segment's id is int(destination), so checkedId and button() map straight back to
    // destinations.
    for (const ComposerDestination destination : kComposerDestinations) {
        QToolButton *segment = barButton(m_picker);
        segment->setText(title(destination));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_pickerGroup->addButton(segment, int(destination));
        segments->addWidget(segment);
    }
    connect(m_pickerGroup, &QButtonGroup::idClicked, this,
            [this](int id) { choose(ComposerDestination(id)); });
    controls->addWidget(m_picker);
    controls->addWidget(m_answer);
    controls->addWidget(m_tools);

    connect(&tab, &TerminalTab::modeChanged, this, &DestinationBar::refresh);
    connect(&tab, &TerminalTab::agentChanged, this, &DestinationBar::refresh);
    connect(&tab.session(), &TerminalSession::presentationChanged, this, &DestinationBar::refresh);
    connect(&tab.session(), &TerminalSession::isRunningChanged, this, &DestinationBar::refresh);
    refresh();
}

DestinationBar::~DestinationBar()
{
    // m_popover is a QPointer, null once the popover is gone, and deleting null does nothing.
    delete m_popover;
}

DestinationBar::ContextButton DestinationBar::contextButton(const TerminalTab &tab)
{
    // Outside terminal mode no button; at the prompt the history; otherwise the keyboard button
    // only while a program runs.
    if (tab.mode() != ComposerMode::terminal)
        return ContextButton::none;
    if (tab.session().presentation() == TerminalPresentation::prompt)
        return ContextButton::history;
    return tab.session().isRunning() ? ContextButton::keyboard : ContextButton::none;
}

QToolButton *DestinationBar::pickerButton(ComposerDestination destination) const
{
    // Every button in the group was made by barButton, so the cast holds.
    return static_cast<QToolButton *>(m_pickerGroup->button(int(destination)));
}

ComposerDestination DestinationBar::pickedDestination() const
{
    return ComposerDestination(m_pickerGroup->checkedId());
}

void DestinationBar::choose(ComposerDestination destination)
{
    if (!m_tab)
        return;
    // When the write does not take, the revision grows, and the picker is set back to what the tab
    // really has.
    if (!DestinationBinding::write(destination, m_workspace, *m_tab, turnAgentOn))
        ++m_pickerRevision;
    // The picker shows what the tab has now, whatever was chosen.
    syncPicker();
    refresh();
}

void DestinationBar::syncPicker()
{
    if (!m_tab)
        return;
    // Returns early above when the tab is gone, as m_tab is a QPointer.
    pickerButton(DestinationBinding::read(m_workspace, *m_tab))->setChecked(true);
}

void DestinationBar::setShowingHistory(bool showing)
{
    // Returning on no change keeps showingHistoryChanged to real changes and stops the popover's
    // closed signal from looping back.
    if (showing == m_showingHistory)
        return;
    m_showingHistory = showing;
    m_history->setChecked(showing);
    if (showing && m_tab) {
        m_popover = new TabHistoryPopover(*m_tab, this);
        m_popover->requestFocus = [this] {
            if (requestFocus)
                requestFocus();
        };
        connect(m_popover, &TabHistoryPopover::closed, this, [this] { setShowingHistory(false); });
        const QPoint anchor = m_history->mapToGlobal(QPoint(0, 0));
        // Puts the popover's bottom edge at the button's top, using its fixed size.
        m_popover->move(anchor.x(), anchor.y() - TabHistoryPopover::kSize.height());
        m_popover->show();
    } else if (m_popover) {
        // m_popover is cleared first and the popover is deleted later, so it is not destroyed
        // while its own closed signal is still being delivered.
        TabHistoryPopover *popover = m_popover;
        m_popover = nullptr;
        popover->hide();
        popover->deleteLater();
    }
    emit showingHistoryChanged();
}

void DestinationBar::refresh()
{
    if (!m_tab)
        return;
    m_context = contextButton(*m_tab);
    m_history->setVisible(m_context == ContextButton::history);
    m_keyboard->setVisible(m_context == ContextButton::keyboard);
    // Leaving the prompt closes any open history.
    if (m_context != ContextButton::history)
        setShowingHistory(false);
    const bool assistant = m_tab->mode() == ComposerMode::assistant;
    m_answer->setVisible(assistant);
    m_answer->setOvixAI(m_workspace.assistantConfiguration(*m_tab).provider == AssistantProvider::ovixAI);
    syncPicker();
    restyle();
    // Refit last, since controlsWidth skips the controls hidden just above.
    fit();
}

int DestinationBar::controlsWidth(bool compact) const
{
    const QString answerLabel = AnswerMenu::label(m_preferences, m_answer->isOvixAI(), compact);
    const QString key = QStringList{m_history->font().key(), m_answer->font().key(), m_tools->font().key(),
                                    style()->name(), answerLabel}
                            .join(QLatin1Char('\n'));
    ControlsMeasure &measure = m_measures[compact ? 1 : 0];
    if (measure.key != key) {
        QToolButton history;
        history.setFont(m_history->font());
        AdaptiveLabel{QStringLiteral("Histórico"), ComposerSymbol::clockArrow, compact}.apply(&history, Qt::black);
        QToolButton answer;
        answer.setFont(m_answer->font());
        answer.setText(answerLabel);
        answer.setToolButtonStyle(Qt::ToolButtonTextOnly);
        QToolButton tools;
        tools.setFont(m_tools->font());
        AdaptiveLabel{QStringLiteral("Ferramentas"), ComposerSymbol::codeBrackets, compact}.apply(&tools, Qt::black);
        measure = {key, history.sizeHint().width(), answer.sizeHint().width(), tools.sizeHint().width()};
    }
    int width = 0;
    int items = 0;
    const auto add = [&](QWidget *widget, int hint) {
        if (widget->isHidden())
            return;
        width += hint;
        ++items;
    };
    add(m_history, measure.history);
    add(m_keyboard, m_keyboard->sizeHint().width());
    add(m_picker, kPickerWidth);
    add(m_answer, measure.answer);
    add(m_tools, measure.tools);
    // Spacing goes only between visible items: widths 40, 320 and 90 give 450 + 2 × 12 = 474.
    return width + kBarSpacing * std::max(0, items - 1);
}

void DestinationBar::fit()
{
    // The bar may shrink to the compact controls; below the full ones it
    // switches to them.
    m_controls->setMinimumWidth(controlsWidth(true));
    // The room left after both paddings, the gap between chip and controls and the chip's minimum;
    // if the full controls need 700 px and 650 px is offered, all go compact.
    const int offered = width() - 2 * kBarPadding - kBarSpacing - FolderChip::kMinimumWidth;
    const bool compact = controlsWidth(false) > offered;
    m_compact = compact;
    const QColor color = toQColor(tokens().textPrimary);
    AdaptiveLabel{QStringLiteral("Histórico"), ComposerSymbol::clockArrow, compact}.apply(m_history, color);
    m_tools->setCompact(compact);
    m_answer->setCompact(compact);
}

void DestinationBar::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    fit();
}

void DestinationBar::restyle()
{
    const ThemeTokens themeTokens = tokens();
    const QColor primary = toQColor(themeTokens.textPrimary);
    setTextColor(m_controls, primary);
    AdaptiveLabel{QStringLiteral("Histórico"), ComposerSymbol::clockArrow, m_compact}.apply(m_history, primary);
    // The icon follows the font, 2 px under its line height and never under 12 px: a line height
    // of 18 gives 16 px.
    const int side = std::max(12, m_keyboard->fontMetrics().height() - 2);
    m_keyboard->setIcon(composerSymbolIcon(ComposerSymbol::cursorRays, primary, side));
    m_keyboard->setIconSize(QSize(side, side));
    // The picker's segments take the surface colour, and the checked one the accent fill.
    QPalette picker = m_picker->palette();
    picker.setColor(QPalette::Button, toQColor(themeTokens.surface));
    picker.setColor(QPalette::Highlight, toQColor(themeTokens.accentFill));
    m_picker->setPalette(picker);
}

} // namespace ovix
