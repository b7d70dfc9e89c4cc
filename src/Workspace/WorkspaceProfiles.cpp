// Profiles of a window and the font size of their terminals.

#include "Workspace/Workspace.h"

#include "Terminal/TerminalSession.h"
#include "Workspace/TerminalTab.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <unistd.h>

namespace ovix {

namespace {

// Maps a size into the allowed range: 200 becomes kMaximumFontSize, and negative infinity becomes
// kMinimumFontSize. NaN is caught first because every comparison with it is false, so std::clamp
// would hand NaN back unchanged.
double storedFontSize(double size)
{
    if (std::isnan(size))
        return Workspace::kMinimumFontSize;
    return std::clamp(size, Workspace::kMinimumFontSize, Workspace::kMaximumFontSize);
}

} // namespace

// Checks run cheapest first, with the string tests before the file system ones, and the first
// failure's message is returned. So a relative shell path is reported even when the folder is also
// missing.
std::optional<QString> Workspace::profileValidationError(const Profile &profile) const
{
    if (profile.name.trimmed().isEmpty())
        return QStringLiteral("Dê um nome ao perfil.");
    if (!profile.directory.startsWith(QLatin1Char('/')))
        return QStringLiteral("Escolha uma pasta local com caminho absoluto.");
    if (!profile.shell.startsWith(QLatin1Char('/')))
        return QStringLiteral("O shell precisa ter um caminho absoluto.");
    if (const auto error = profile.sshTargetError())
        return error;
    if (!QFileInfo(profile.directory).isDir())
        return QStringLiteral("A pasta local desse perfil não está disponível.");
    // access() answers for this user, root included, as launching would.
    if (!QFileInfo(profile.shell).isFile() || ::access(QFile::encodeName(profile.shell).constData(), X_OK) != 0)
        return QStringLiteral("O shell não é um executável acessível.");
    return std::nullopt;
}

// The session only takes a change relative to its current size, so the difference is passed. For
// example, a session at 13 and a stored size of 15 gives an adjustment of +2.
void Workspace::bringFontSize(TerminalTab &tab, double size)
{
    TerminalSession &session = tab.session();
    session.adjustFontSize(storedFontSize(size) - session.fontSize());
}

// Validates the profile, then stores a copy with trimmed name and SSH target and a clamped font
// size. The copy replaces the entry with the same id, or is appended if there is none. Open tabs
// of that profile take the new size, the state is saved, and onProfilesChanged lets other windows
// adopt the list.
std::optional<QString> Workspace::saveProfile(const Profile &profile)
{
    if (const auto error = profileValidationError(profile))
        return error;
    Profile stored = profile;
    stored.name = stored.name.trimmed();
    stored.sshTarget = stored.sshTarget.trimmed();
    stored.fontSize = storedFontSize(stored.fontSize);
    QList<Profile> profiles = m_profiles;
    const auto existing = std::find_if(profiles.begin(), profiles.end(),
                                       [&](const Profile &candidate) { return candidate.id == stored.id; });
    if (existing != profiles.end())
        *existing = stored;
    else
        profiles.append(stored);
    setProfiles(profiles);
    for (TerminalTab *tab : profileTabs(stored.id))
        bringFontSize(*tab, stored.fontSize);
    saveSessionState();
    if (onProfilesChanged)
        onProfilesChanged(*this);
    return std::nullopt;
}

// Refuses when only one profile would remain, or when any tab of this window or another window
// still uses the profile.
std::optional<QString> Workspace::profileDeletionError(const QUuid &profileID) const
{
    if (m_profiles.size() < 2)
        return QStringLiteral("Mantenha pelo menos um perfil.");
    if (!profileTabs(profileID).empty() || profileInUseElsewhere(profileID))
        return QStringLiteral("Feche as abas desse perfil antes de removê-lo.");
    return std::nullopt;
}

// The history of the profile is deleted only after the shrunken list has been saved.
std::optional<QString> Workspace::deleteProfile(const QUuid &profileID)
{
    if (auto error = profileDeletionError(profileID))
        return error;
    QList<Profile> profiles = m_profiles;
    profiles.removeIf([&](const Profile &profile) { return profile.id == profileID; });
    setProfiles(profiles);
    saveSessionState();
    deleteHistory(profileID);
    if (onProfilesChanged)
        onProfilesChanged(*this);
    return std::nullopt;
}

// Unlike saveProfile, this does not call onProfilesChanged. The registry calls adoptProfiles on
// every other window from that very callback, so calling it here would bounce the list back and
// forth between windows.
void Workspace::adoptProfiles(const QList<Profile> &profiles)
{
    setProfiles(profiles);
    for (const Profile &profile : profiles) {
        for (TerminalTab *tab : profileTabs(profile.id))
            bringFontSize(*tab, profile.fontSize);
    }
    saveSessionState();
}

// The step is added to the selected session's current size, not to the stored profile size, and
// reset uses Profile::kDefaultFontSize. Every tab of that profile follows, and the save is
// scheduled rather than made at once. With no selected tab, or a tab whose profile is not in the
// list, nothing changes.
void Workspace::adjustFontSize(double step, bool reset)
{
    TerminalTab *selected = selectedTab();
    if (!selected)
        return;
    QList<Profile> profiles = m_profiles;
    const auto profile = std::find_if(profiles.begin(), profiles.end(),
                                      [&](const Profile &candidate) { return candidate.id == selected->profileID(); });
    if (profile == profiles.end())
        return;
    const double size = reset ? Profile::kDefaultFontSize : storedFontSize(selected->session().fontSize() + step);
    profile->fontSize = size;
    setProfiles(profiles);
    for (TerminalTab *tab : profileTabs(selected->profileID()))
        bringFontSize(*tab, size);
    scheduleSave();
    if (onProfilesChanged)
        onProfilesChanged(*this);
}

} // namespace ovix
