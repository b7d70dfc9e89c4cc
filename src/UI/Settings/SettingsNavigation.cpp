/*
 * Holds the list of application panes, a hash for sidebar selections, and the one request that
 * asks the settings window to show a pane. A caller sets the request, optionally with a profile
 * section; `takeRequestedPane` reads and clears it, and each change of the pane emits
 * `requestedPaneChanged`.
 */
#include "UI/Settings/SettingsNavigation.h"

#include <QHash>

namespace ovix {

const std::vector<SettingsSelection::PaneItem> &SettingsSelection::applicationPanes()
{
    using K = Kind;
    // Built once on first call; this order is the sidebar's order.
    static const std::vector<PaneItem> panes{
        {K::general, QStringLiteral("Geral"), QStringLiteral("gearshape")},
        {K::terminal, QStringLiteral("Terminal"), QStringLiteral("character.cursor.ibeam")},
        {K::account, QStringLiteral("Conta"), QStringLiteral("person.crop.circle")},
        {K::assistant, QStringLiteral("Assistente"), QStringLiteral("sparkles")},
        {K::themes, QStringLiteral("Temas"), QStringLiteral("paintpalette")},
        {K::autocomplete, QStringLiteral("Autocompletar"), QStringLiteral("text.cursor")},
        {K::updates, QStringLiteral("Atualizações"), QStringLiteral("arrow.down.circle")},
        {K::permissions, QStringLiteral("Permissões"), QStringLiteral("lock.shield")},
    };
    return panes;
}

size_t qHash(const SettingsSelection &selection, size_t seed)
{
    // Profile ids go into the hash only for profiles; other panes carry a null id, so equal
    // selections always hash alike.
    seed = ::qHash(int(selection.kind()), seed);
    if (selection.kind() == SettingsSelection::Kind::profile)
        seed = ::qHash(selection.profileID(), seed);
    return seed;
}

SettingsNavigation &SettingsNavigation::shared()
{
    static auto *navigation = new SettingsNavigation;
    return *navigation;
}

void SettingsNavigation::setRequestedPane(std::optional<SettingsSelection> pane)
{
    // Any direct pane request drops the section, even when the pane is already requested and no
    // signal follows.
    m_section.reset();
    if (m_requested == pane)
        return;
    m_requested = pane;
    emit requestedPaneChanged();
}

void SettingsNavigation::requestProfileSection(const QUuid &profileID, ProfileSettingsSection section)
{
    const SettingsSelection pane = SettingsSelection::profile(profileID);
    // Skipped only when both the profile and the section already match; a new section for the same
    // profile still signals.
    if (m_requested == pane && m_section == section)
        return;
    m_requested = pane;
    m_section = section;
    emit requestedPaneChanged();
}

std::optional<SettingsSelection> SettingsNavigation::takeRequestedPane()
{
    // Copied before the reset, which clears the section too and signals only if a request was
    // pending.
    std::optional<SettingsSelection> pane = m_requested;
    setRequestedPane(std::nullopt);
    return pane;
}

} // namespace ovix
