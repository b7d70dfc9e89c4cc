#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix {

// What the settings window's sidebar can select: a profile or one of the
// application's panes.
class SettingsSelection
{
public:
    enum class Kind : std::uint8_t { profile, general, terminal, account, assistant, themes, autocomplete, updates, permissions };

    // The sidebar row of an application pane.
    struct PaneItem
    {
        Kind pane;
        QString title;
        QString symbol;
        bool operator==(const PaneItem &) const = default;
    };

    constexpr SettingsSelection(Kind kind) : m_kind(kind) {} // NOLINT: a pane reads as its kind
    static SettingsSelection profile(const QUuid &id) { return SettingsSelection(Kind::profile, id); }

    Kind kind() const { return m_kind; }
    // The profile's id; null for an application pane.
    QUuid profileID() const { return m_profile; }

    bool operator==(const SettingsSelection &) const = default;

    // The application panes in sidebar order.
    static const std::vector<PaneItem> &applicationPanes();

private:
    SettingsSelection(Kind kind, const QUuid &id) : m_kind(kind), m_profile(id) {}

    Kind m_kind;
    QUuid m_profile;
};

size_t qHash(const SettingsSelection &selection, size_t seed = 0);

// A section of the profile editor a request can bring into view.
enum class ProfileSettingsSection : std::uint8_t { assistant };

// The one shared request for a pane: a view sets it, then opens the settings
// window, which takes the request once. A request for a profile may name the
// section of it to show. Main thread only.
class SettingsNavigation final : public QObject
{
    Q_OBJECT

public:
    static SettingsNavigation &shared();

    std::optional<SettingsSelection> requestedPane() const { return m_requested; }
    // The section the request names; only with a profile.
    std::optional<ProfileSettingsSection> requestedSection() const { return m_section; }
    // Signals only when the value differs.
    void setRequestedPane(std::optional<SettingsSelection> pane);
    // A profile, shown at `section`.
    void requestProfileSection(const QUuid &profileID, ProfileSettingsSection section);
    // Reads the request and empties it (always), its section too.
    std::optional<SettingsSelection> takeRequestedPane();

signals:
    void requestedPaneChanged();

private:
    SettingsNavigation() = default;
    std::optional<SettingsSelection> m_requested;
    std::optional<ProfileSettingsSection> m_section;
};

} // namespace ovix
