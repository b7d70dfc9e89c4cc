/*
 * Keeps one TabChip per workspace tab in a horizontally scrolled row, with a new-tab button beside
 * it and a stripe in the window label's colour along the top. rebuild reconciles the chips with
 * the workspace's tab list, reusing chips by tab ID and dismissing the rest. refresh then puts the
 * chips in tab order and pushes each one's computed state and tooltip. Chip signals become
 * workspace calls keyed by the tab ID captured when the chip was made, and workspace and theme
 * signals come back as refresh calls. Selecting or renaming scrolls the affected chip into view.
 */
#include "UI/Workspace/TabStrip.h"

#include "Terminal/TerminalSession.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelColorMenu.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/WorkspaceSymbols.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace ovix {

namespace {

constexpr int kNewTabSide = 32;
constexpr qreal kNewTabSymbol = 12;
// A wheel notch moves the row by the desktop's lines per notch, each this
// many pixels (a scroll area's line).
constexpr int kWheelLine = 20;
// One wheel notch is 120 units of QWheelEvent::angleDelta.
constexpr int kWheelNotch = 120;

// The tab's profile connects over SSH.
bool tabIsRemote(const Workspace &workspace, const TerminalTab &tab)
{
    // A tab whose profile ID matches none of the workspace's profiles counts as local.
    for (const Profile &profile : workspace.profiles()) {
        if (profile.id == tab.profileID())
            return profile.isRemote();
    }
    return false;
}

} // namespace

TabStrip::TabStrip(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_scroll(new QScrollArea(this)), m_row(new QWidget),
      m_rowLayout(new QHBoxLayout(m_row)),
      m_newTab(new SymbolButton(WorkspaceSymbol::plus, QSize(kNewTabSide, kNewTabSide), kNewTabSymbol, this)),
      m_stripe(new QWidget(this))
{
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    // Only the right margin is set here, spacing the new-tab button from the edge; the row carries
    // its own padding on the other sides.
    layout->setContentsMargins(0, 0, kRowPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_newTab, 0, Qt::AlignVCenter);

    m_rowLayout->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    m_rowLayout->setSpacing(kChipSpacing);
    // SetFixedSize makes the row take its layout's size hint, so it grows with the chips and the
    // scroll area moves it rather than squeezing it.
    m_rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_row->setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both scroll bars stay hidden; the row moves only when the wheel filter or revealTab sets the
    // horizontal bar's value.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // Wheel events over the chips reach the viewport once the chips pass them.
    m_scroll->viewport()->installEventFilter(this);

    m_newTab->setToolTip(QStringLiteral("Nova aba"));
    m_newTab->setAccessibleName(QStringLiteral("Nova aba"));
    connect(m_newTab, &QAbstractButton::clicked, this, [this] { m_workspace.newTab(); });

    // The stripe lies over the row but lets clicks through to the chips beneath it.
    m_stripe->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stripe->setAutoFillBackground(true);
    m_stripe->setAccessibleName(QString());
    m_stripe->hide();

    connect(&m_workspace, &Workspace::tabsChanged, this, &TabStrip::rebuild);
    connect(&m_workspace, &Workspace::profilesChanged, this, &TabStrip::refresh);
    connect(&m_workspace, &Workspace::windowLabelChanged, this, &TabStrip::refresh);
    connect(&m_workspace, &Workspace::selectedTabIDChanged, this, &TabStrip::selectionChanged);
    // A rename starting or ending refreshes the chips, then nudges the renamed tab into view; when
    // renaming ends the ID is empty and revealTab does nothing.
    connect(&m_workspace, &Workspace::renamingTabIDChanged, this, [this] {
        refresh();
        revealTab(m_workspace.renamingTabID(), false);
    });
    // Building at once gives chips for the tabs that already exist, before any workspace signal
    // arrives.
    rebuild();
}

TabStrip::~TabStrip()
{
    // The chips go with the strip; nothing they say on the way matters.
    for (TabChip *chip : std::as_const(m_chips))
        chip->disconnect(this);
}

void TabStrip::setLabelsEnabled(bool enabled)
{
    if (enabled == m_labelsEnabled)
        return;
    m_labelsEnabled = enabled;
    // Turning labels off ends any open rename first, so no field stays up while renaming is not
    // offered.
    if (!enabled) {
        if (const auto renaming = m_workspace.renamingTabID())
            m_workspace.endRenamingTab(*renaming);
    }
    refresh();
}

void TabStrip::setTitleSize(TitleSize size)
{
    if (size == m_titleSize)
        return;
    m_titleSize = size;
    refresh();
}

void TabStrip::setNewTabShortcutText(const QString &text)
{
    m_newTab->setToolTip(text.isEmpty() ? QStringLiteral("Nova aba") : QStringLiteral("Nova aba · ") + text);
}

TabChip *TabStrip::chip(const QUuid &tabID) const
{
    // QHash::value returns null for an ID with no chip.
    return m_chips.value(tabID);
}

QList<TabChip *> TabStrip::chips() const
{
    // The order comes from the workspace's tab list, not from the hash, and tabs that have no chip
    // yet are skipped.
    QList<TabChip *> ordered;
    for (TerminalTab *tab : m_workspace.tabs()) {
        if (TabChip *found = chip(tab->id()))
            ordered.append(found);
    }
    return ordered;
}

ThemeTokens TabStrip::tokens() const
{
    return ThemeScope::tokensFor(this);
}

std::optional<ThemeColor> TabStrip::stripeColor() const
{
    const auto &color = m_workspace.windowLabel().color;
    if (!m_labelsEnabled || !color)
        return std::nullopt;
    return LabelPalette{tokens()}.mark(*color);
}

TabChipState TabStrip::chipState(const TerminalTab &tab) const
{
    // If any tab has a colour, outlinesSelection is set on every chip; with labels off it stays
    // false.
    bool anyColoured = false;
    for (TerminalTab *other : m_workspace.tabs())
        anyColoured = anyColoured || other->color().has_value();

    TabChipState state;
    const QString sessionTitle = tab.session().title();
    // With labels off, custom titles and colours are ignored, so the session title shows with no
    // detail.
    const bool custom = m_labelsEnabled && tab.customTitle().has_value();
    state.title = custom ? *tab.customTitle() : sessionTitle;
    // detail carries the session title to screen readers only when a custom title hides it.
    state.detail = custom ? std::optional<QString>(sessionTitle) : std::nullopt;
    state.isRemote = tabIsRemote(m_workspace, tab);
    state.isSelected = m_workspace.selectedTabID() == tab.id();
    state.color = m_labelsEnabled ? tab.color() : std::nullopt;
    state.outlinesSelection = m_labelsEnabled && anyColoured;
    state.size = m_titleSize;
    state.isRenaming = m_labelsEnabled && m_workspace.renamingTabID() == tab.id();
    state.canRename = m_labelsEnabled;
    return state;
}

QString TabStrip::toolTip(const TerminalTab &tab) const
{
    const QString sessionTitle = tab.session().title();
    // Both titles appear only when they differ, for example "build — bash"; otherwise the tooltip
    // is just the session title.
    if (m_labelsEnabled && tab.customTitle() && *tab.customTitle() != sessionTitle)
        return *tab.customTitle() + QStringLiteral(" — ") + sessionTitle;
    return sessionTitle;
}

TabChip *TabStrip::makeChip(TerminalTab &tab)
{
    const QUuid id = tab.id();
    auto *chip = new TabChip(id, m_row);
    // Each lambda captures the tab ID by value, so the chip's signals name the right tab wherever
    // the chip sits in the row.
    connect(chip, &TabChip::selectRequested, this, [this, id] { selectByClick(id); });
    connect(chip, &TabChip::closeRequested, this, [this, id] { m_workspace.requestCloseTab(id); });
    connect(chip, &TabChip::renameRequested, this, [this, id] {
        // A double click can still ask to rename while labels are off; this check drops that
        // request.
        if (m_labelsEnabled)
            m_workspace.beginRenamingTab(id);
    });
    connect(chip, &TabChip::renameEnded, this,
            [this, id](const TabNameField::Ending &ending) { endRename(ending, id); });
    connect(chip, &TabChip::contextMenuRequested, this, [this, id](const QPoint &at) {
        QMenu *menu = tabMenu(id, this);
        // popup returns at once, so WA_DeleteOnClose is what frees the menu once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(chip, &TabChip::pressed, this, [this, id](QMouseEvent *event) { emit chipPressed(id, event); });
    connect(chip, &TabChip::moved, this, [this, id](QMouseEvent *event) { emit chipMoved(id, event); });
    connect(chip, &TabChip::released, this, [this, id](QMouseEvent *event) { emit chipReleased(id, event); });
    // Title changes that do not pass through the workspace's tab list.
    connect(&tab, &TerminalTab::customTitleChanged, chip, [this] { refresh(); });
    // With the chip as context object, these connections drop when the chip is deleted, so a tab
    // that outlives its chip no longer refreshes the strip.
    connect(&tab, &TerminalTab::colorChanged, chip, [this] { refresh(); });
    connect(&tab.session(), &TerminalSession::titleChanged, chip, [this] { refresh(); });
    return chip;
}

void TabStrip::rebuild()
{
    QHash<QUuid, TabChip *> kept;
    for (TerminalTab *tab : m_workspace.tabs()) {
        // take removes each reused chip from m_chips, so whatever remains afterwards belongs to
        // tabs that are gone.
        TabChip *existing = m_chips.take(tab->id());
        kept.insert(tab->id(), existing ? existing : makeChip(*tab));
    }
    // exchange installs the new map and hands back the leftover chips in one step.
    const QHash<QUuid, TabChip *> gone = std::exchange(m_chips, kept);
    for (TabChip *chip : gone) {
        m_rowLayout->removeWidget(chip);
        chip->hide();
        // dismiss ends any open rename now, so renameEnded reaches endRename before the chip's
        // deferred deletion.
        chip->dismiss();
        chip->deleteLater();
    }
    refresh();
}

void TabStrip::refresh()
{
    // Ending a rename reaches the workspace, whose signals come back here.
    if (m_refreshing) {
        // A refresh asked for while one is running only marks that another pass is needed; the
        // running loop repeats instead of being re-entered.
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        const ThemeTokens themeTokens = tokens();
        int index = 0;
        for (TerminalTab *tab : m_workspace.tabs()) {
            TabChip *tabChip = chip(tab->id());
            if (!tabChip)
                continue;
            // A chip is moved only where its layout index differs from its tab's position, so an
            // unchanged order leaves the layout alone.
            if (m_rowLayout->indexOf(tabChip) != index) {
                m_rowLayout->removeWidget(tabChip);
                m_rowLayout->insertWidget(index, tabChip);
            }
            tabChip->setState(chipState(*tab), themeTokens);
            tabChip->setToolTip(toolTip(*tab));
            tabChip->show();
            ++index;
        }
    } while (m_refreshAgain);
    m_refreshing = false;

    // The button and stripe colours are set once, after the chip loop has settled.
    const ThemeTokens themeTokens = tokens();
    m_newTab->setColors(toQColor(themeTokens.textSecondary), toQColor(themeTokens.surfaceSelected));
    if (const auto stripe = stripeColor()) {
        QPalette palette = m_stripe->palette();
        palette.setColor(QPalette::Window, toQColor(*stripe));
        m_stripe->setPalette(palette);
        m_stripe->show();
        // raise keeps the stripe above its sibling widgets, so it draws over the scrolled row.
        m_stripe->raise();
    } else {
        m_stripe->hide();
    }
    // activate computes the layout now rather than on a later event, so the row's size hint counts
    // the chips just shown.
    m_rowLayout->activate();
    m_row->resize(m_row->sizeHint());
    update();
}

void TabStrip::selectByClick(const QUuid &tabID)
{
    // Clicking the tab that is already selected returns early, so m_selectingByClick is set only
    // when a selection signal will follow and clear it.
    if (m_workspace.selectedTabID() == tabID)
        return;
    m_selectingByClick = true;
    m_workspace.selectTab(tabID);
}

void TabStrip::selectionChanged()
{
    refresh();
    // A selection made by click only nudges the chip into view; any other selection centres it.
    revealTab(m_workspace.selectedTabID(), !m_selectingByClick);
    m_selectingByClick = false;
}

void TabStrip::endRename(const TabNameField::Ending &ending, const QUuid &tabID)
{
    // A new name is stored before renaming ends; with no new name the title is left as it was.
    if (ending.newName)
        m_workspace.renameTab(tabID, ending.newName);
    m_workspace.endRenamingTab(tabID);
    if (ending.returnsKeyboard)
        emit keyboardReturnRequested(tabID);
}

QMenu *TabStrip::tabMenu(const QUuid &tabID, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    TerminalTab *tab = m_workspace.tab(tabID);
    // Duplicating and opening in the same folder stay in the menu but are disabled when the
    // workspace reports that the tab cannot be opened.
    const bool canOpen = m_workspace.canOpenTab(tabID);
    QAction *duplicate = menu->addAction(QStringLiteral("Duplicar aba"), this,
                                         [this, tabID] { m_workspace.duplicateTab(tabID); });
    duplicate->setEnabled(canOpen);
    QAction *sameFolder = menu->addAction(QStringLiteral("Nova aba na mesma pasta"), this,
                                          [this, tabID] { m_workspace.newTabInSameFolder(tabID); });
    sameFolder->setEnabled(canOpen);
    menu->addSeparator();
    if (m_labelsEnabled) {
        menu->addAction(QStringLiteral("Renomear aba"), this, [this, tabID] { m_workspace.beginRenamingTab(tabID); });
        // If the ID names no tab, the colour menu starts with no colour and the plain-name action
        // is disabled.
        auto *colours = new LabelColorMenu(tab ? tab->color() : std::nullopt,
                                           [this, tabID](const std::optional<LabelColor> &color) {
                                               m_workspace.setColor(color, tabID);
                                           },
                                           menu);
        colours->setTitle(QStringLiteral("Cor da aba"));
        menu->addMenu(colours);
        QAction *plain = menu->addAction(QStringLiteral("Usar o nome do terminal"), this,
                                         [this, tabID] { m_workspace.renameTab(tabID, std::nullopt); });
        plain->setEnabled(tab && tab->customTitle().has_value());
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Fechar aba"), this, [this, tabID] { m_workspace.requestCloseTab(tabID); });
    return menu;
}

void TabStrip::revealTab(const std::optional<QUuid> &tabID, bool centered)
{
    if (!tabID)
        return;
    TabChip *target = chip(*tabID);
    if (!target)
        return;
    m_rowLayout->activate();
    m_row->resize(m_row->sizeHint());
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const QRect box = target->geometry();
    const int view = m_scroll->viewport()->width();
    if (centered) {
        // When centring, a chip spanning 400 to 499 in a 300-pixel view gives 449 - 150 = 299; the
        // scroll bar clamps any value outside its range.
        bar->setValue(box.center().x() - view / 2);
    } else if (box.left() - kRowPadding < bar->value()) {
        bar->setValue(box.left() - kRowPadding);
    } else if (box.right() + kRowPadding > bar->value() + view) {
        // The + 1 is needed because QRect::right is the last pixel inside the box, one less than
        // left + width.
        bar->setValue(box.right() + kRowPadding - view + 1);
    }
}

QSize TabStrip::sizeHint() const
{
    // The width follows the layout; the height is always kHeight.
    return {QWidget::sizeHint().width(), kHeight};
}

void TabStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(tokens().chrome));
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The stripe spans the strip's full width along its top edge.
    m_stripe->setGeometry(0, 0, width(), kStripeHeight);
}

void TabStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show centres the selected tab; later shows keep the current scroll position.
    if (!m_revealedOnce) {
        m_revealedOnce = true;
        revealTab(m_workspace.selectedTabID(), true);
    }
}

bool TabStrip::event(QEvent *event)
{
    // A new parent or a show can place the strip under a different ThemeScope, so the token
    // connection is redone.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return QWidget::event(event);
}

bool TabStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events over the viewport are consumed here, so they neither scroll the area vertically
    // nor reach its ancestors.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        scrollByWheel(*static_cast<QWheelEvent *>(event));
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabStrip::scrollByWheel(const QWheelEvent &event)
{
    // Most mice have only a vertical wheel: over a row that scrolls sideways
    // it scrolls sideways, as desktop tab bars do. The axis that moved most
    // counts; a touchpad's pixels move the row one to one.
    const auto along = [](QPoint delta) { return std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y(); };
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    qreal pixels = 0;
    if (const QPoint exact = event.pixelDelta(); !exact.isNull())
        pixels = along(exact);
    else
        pixels = qreal(along(event.angleDelta())) * QApplication::wheelScrollLines() * kWheelLine / kWheelNotch;
    // A change of direction starts afresh rather than undoing the rest.
    if ((pixels > 0) != (m_wheelRest > 0))
        m_wheelRest = 0;
    m_wheelRest += pixels;
    // The whole part moves the bar now; the fraction, such as 0.4 of 2.4, is kept for the next
    // event, so small touchpad steps still add up.
    const int whole = int(m_wheelRest);
    m_wheelRest -= whole;
    // Up (or left) shows the tabs before.
    bar->setValue(bar->value() - whole);
}

void TabStrip::followScope()
{
    // The old connection is dropped first, so the strip follows only the scope that now encloses
    // it; with no scope found, only the refresh runs.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, &TabStrip::refresh);
    refresh();
}

} // namespace ovix
