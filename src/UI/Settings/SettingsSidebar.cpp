/*
 * Shows the settings window's sidebar: a list of profiles and application panes under two
 * unselectable headers, with buttons below that create and delete profiles. Each row keeps its
 * selection kind, profile id and symbol name in item data roles, and `selectionOf` turns a row
 * back into a selection. `rebuild` refills the list from the view, `sync` shows the view's
 * selection and the delete button's state, and `userChose` hands a user's pick to the view, then
 * calls `sync`. While the list is changed from code, `m_syncing` keeps its selection signal from
 * reaching the view. `paintSymbols` redraws every icon from the theme's tokens whenever they
 * change.
 */
#include "UI/Settings/SettingsSidebar.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsView.h"
#include "UI/ThemeScope.h"
#include "Workspace/Workspace.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr int kSymbolSide = 16;
constexpr int kRowHeight = 26;
constexpr int kHeaderHeight = 28;
constexpr int kRowInset = 8;
// Item data roles for a row's selection kind, its profile id, and its symbol name; headers set
// none of them.
constexpr int kKindRole = Qt::UserRole;
constexpr int kProfileRole = Qt::UserRole + 1;
constexpr int kSymbolRole = Qt::UserRole + 2;

std::optional<SettingsSelection> selectionOf(const QListWidgetItem *item)
{
    // Header rows carry no kind, so they, like a null item, map to no selection.
    if (!item || !item->data(kKindRole).isValid())
        return std::nullopt;
    const auto kind = SettingsSelection::Kind(item->data(kKindRole).toInt());
    if (kind == SettingsSelection::Kind::profile)
        return SettingsSelection::profile(item->data(kProfileRole).toUuid());
    return SettingsSelection(kind);
}

QListWidgetItem *header(const QString &title, QListWidget *list)
{
    auto *item = new QListWidgetItem(title, list);
    // No flags: a header can be neither selected nor focused, so it never becomes the current row.
    item->setFlags(Qt::NoItemFlags);
    QFont font = list->font();
    font.setPixelSize(kSettingsNotePixels);
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
    // Room above each section, the title resting on the rows it heads.
    item->setSizeHint(QSize(0, kHeaderHeight));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return item;
}

QListWidgetItem *entry(const QString &title, const QString &symbol, const SettingsSelection &selection,
                       QListWidget *list)
{
    auto *item = new QListWidgetItem(title, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(kKindRole, int(selection.kind()));
    if (selection.kind() == SettingsSelection::Kind::profile)
        item->setData(kProfileRole, selection.profileID());
    item->setData(kSymbolRole, symbol);
    item->setSizeHint(QSize(0, kRowHeight));
    return item;
}

QString removeHelp()
{
    return QStringLiteral("Excluir perfil");
}

QToolButton *barButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // The symbol name is kept on the button so `paintSymbols` can draw the icon again in each
    // theme's colour.
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(kSymbolSide, kSymbolSide));
    return button;
}

} // namespace

SettingsSidebar::SettingsSidebar(SettingsView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFont font = m_list->font();
    font.setPixelSize(kSettingsFontPixels);
    m_list->setFont(font);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(kSymbolSide, kSymbolSide));
    m_list->setAccessibleName(QStringLiteral("Ajustes"));
    // The rows stand off the window's edge and the splitter, on the list's
    // own background.
    auto *listArea = new QWidget(this);
    listArea->setBackgroundRole(QPalette::Base);
    listArea->setAutoFillBackground(true);
    auto *listLayout = new QVBoxLayout(listArea);
    // No bottom margin: the list meets the button bar directly.
    listLayout->setContentsMargins(kRowInset, kRowInset, kRowInset, 0);
    listLayout->addWidget(m_list);
    layout->addWidget(listArea, 1);

    auto *bar = new QWidget(this);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->setSpacing(4);
    m_create = barButton(QStringLiteral("plus"), QStringLiteral("Criar perfil"), bar);
    m_remove = barButton(QStringLiteral("minus"), removeHelp(), bar);
    buttons->addWidget(m_create);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addWidget(bar);

    connect(m_create, &QToolButton::clicked, &m_view, &SettingsView::createProfile);
    connect(m_remove, &QToolButton::clicked, &m_view, &SettingsView::confirmDeleteProfile);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SettingsSidebar::userChose);
    // Without a theme scope above the view, icons keep the colours of the first paint.
    if (ThemeScope *scope = ThemeScope::find(&view))
        connect(scope, &ThemeScope::tokensChanged, this, &SettingsSidebar::paintSymbols);
    rebuild();
}

QListWidgetItem *SettingsSidebar::row(const SettingsSelection &selection) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        // A header maps to no selection and so never matches; the first matching row wins.
        if (selectionOf(m_list->item(i)) == selection)
            return m_list->item(i);
    }
    return nullptr;
}

void SettingsSidebar::rebuild()
{
    // Clearing and refilling fire selection changes; the flag makes `userChose` ignore them, so
    // the view's selection stays as it is.
    m_syncing = true;
    m_list->clear();
    header(QStringLiteral("Perfis"), m_list);
    for (const Profile &profile : m_view.workspace().profiles())
        entry(profile.name, profile.isRemote() ? QStringLiteral("network") : QStringLiteral("terminal"),
              SettingsSelection::profile(profile.id), m_list);
    header(QStringLiteral("Aplicativo"), m_list);
    for (const SettingsSelection::PaneItem &item : m_view.hostedPanes())
        entry(item.title, item.symbol, item.pane, m_list);
    m_syncing = false;
    paintSymbols();
    // Icons first, as the new rows have none, then the selection and the delete button follow the
    // view.
    sync();
}

void SettingsSidebar::sync()
{
    m_syncing = true;
    const std::optional<SettingsSelection> &selection = m_view.selection();
    QListWidgetItem *current = selection ? row(*selection) : nullptr;
    if (current) {
        // Makes the row current and its only selection; with no match, nothing is selected and
        // there is no current row.
        m_list->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
    } else {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
    m_syncing = false;
    const bool onProfile = m_view.selectedProfileID().has_value();
    const bool others = m_view.workspace().profiles().size() >= 2;
    // Enabled only on a profile while at least two exist. Example: with one profile selected the
    // button is disabled and its tooltip adds that the only profile cannot be deleted.
    m_remove->setEnabled(onProfile && others);
    // A disabled button says why, where the user looks for it.
    const QString why = !onProfile ? QStringLiteral("Escolha um perfil na lista para excluí-lo.")
        : !others                  ? QStringLiteral("O único perfil não pode ser excluído: mantenha pelo menos um perfil.")
                                   : QString();
    // The reason goes on a second line of the tooltip and into the accessible description, which
    // is empty while the button is enabled.
    m_remove->setToolTip(why.isEmpty() ? removeHelp() : removeHelp() + QStringLiteral("\n") + why);
    m_remove->setAccessibleDescription(why);
}

void SettingsSidebar::userChose()
{
    if (m_syncing)
        return;
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    // An emptied selection is passed on as no selection; the view decides what it accepts.
    m_view.requestSelection(chosen.isEmpty() ? std::nullopt : selectionOf(chosen.first()));
    // The list shows the window's selection, whatever the request did.
    sync();
}

void SettingsSidebar::paintSymbols()
{
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    const QColor tint = toQColor(tokens.accent);
    // The selected row is filled with the accent: its symbol takes the
    // colour of the text on it, as its title does.
    const QColor onFill = toQColor(tokens.onAccent);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const QString symbol = item->data(kSymbolRole).toString();
        // Headers have no symbol and keep no icon.
        if (symbol.isEmpty())
            continue;
        // The normal icon is in the accent; the pixmaps at scales 1 and 2 replace it in Selected
        // mode with the colour of text on the accent fill.
        QIcon icon = assistantSymbolIcon(symbol, tint, kSymbolSide);
        const QIcon selected = assistantSymbolIcon(symbol, onFill, kSymbolSide);
        for (const qreal scale : {1.0, 2.0})
            icon.addPixmap(selected.pixmap(QSize(kSymbolSide, kSymbolSide), scale), QIcon::Selected);
        item->setIcon(icon);
    }
    // The knob contrasts with the theme's background.
    OverlayScrollerKeeper::keeper(*m_list).apply(OverlayScrollerKeeper::knobFor(tokens.background));
    const QColor ink = toQColor(tokens.textPrimary);
    for (QToolButton *button : {m_create, m_remove})
        button->setIcon(assistantSymbolIcon(button->property("symbol").toString(), ink, kSymbolSide));
}

} // namespace ovix
