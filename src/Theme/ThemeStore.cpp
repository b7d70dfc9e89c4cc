/*
 * Keeps the user's theme choice, which is a mode plus fixed, light and dark theme ids, saved in
 * UserDefaults, and turns it into the theme in force. Each public setter updates fields and
 * signals, then commit() writes all four keys and calls resolve(). resolve() picks the theme,
 * derives its tokens and pushes both to every registered applier. start() commits once and then
 * follows desktop appearance changes through a queued call to systemAppearanceChanged().
 */
#include "Theme/ThemeStore.h"

#include "Platform/Appearance.h"
#include "Platform/UserDefaults.h"
#include "Theme/ThemeCatalog.h"

#include <QCoreApplication>
#include <QPointer>

namespace ovix {

// An empty list is replaced by the fallback theme, so m_themes.front() exists for m_current,
// validated() and resolve(). Empty functions are replaced by the platform defaults.
ThemeStore::ThemeStore(std::vector<Theme> themes, UserDefaults &defaults, ReadSystemIsDark readSystemIsDark,
                       SetAppAppearance setAppAppearance)
    : m_themes(themes.empty() ? std::vector<Theme>{Theme::fallback()} : std::move(themes)),
      m_current(m_themes.front()), m_tokens(ThemeTokens::fallback()), m_defaults(defaults),
      m_readSystemIsDark(readSystemIsDark ? std::move(readSystemIsDark) : ReadSystemIsDark(systemAppearanceIsDark)),
      m_setAppAppearance(setAppAppearance ? std::move(setAppAppearance) : SetAppAppearance(Appearance::setAppAppearance))
{
    // m_ids must be filled before validated() runs below, because it checks stored ids against it.
    for (const Theme &theme : m_themes)
        m_ids.insert(theme.id);
    // Exactly "fixed" is fixed; anything else, or nothing, is automatic.
    m_mode = defaults.string(QString::fromLatin1(kModeKey)) == QStringLiteral("fixed") ? Mode::fixed : Mode::automatic;
    // For example, a stored light id that names no loaded theme falls back to "ovix-light", and if
    // that is not loaded either, to the first theme.
    m_lightID = validated(QString::fromLatin1(kLightKey), ThemeCatalog::defaultLightID.toString());
    m_darkID = validated(QString::fromLatin1(kDarkKey), ThemeCatalog::defaultDarkID.toString());
    m_fixedID = validated(QString::fromLatin1(kFixedKey), ThemeCatalog::defaultDarkID.toString());
    m_systemIsDark = m_readSystemIsDark();
    // Resolves without committing, so construction writes nothing to the defaults.
    resolve();
}

ThemeStore &ThemeStore::shared()
{
    const QList<Theme> &catalog = ThemeCatalog::builtIn();
    static ThemeStore *store =
        new ThemeStore(std::vector<Theme>(catalog.begin(), catalog.end()), UserDefaults::standard());
    return *store;
}

QString ThemeStore::modeText(Mode mode)
{
    return mode == Mode::fixed ? QStringLiteral("fixed") : QStringLiteral("automatic");
}

QString ThemeStore::validated(const QString &key, const QString &preferred) const
{
    if (auto stored = m_defaults.string(key); stored && m_ids.contains(*stored))
        return *stored;
    if (m_ids.contains(preferred))
        return preferred;
    return m_themes.front().id;
}

std::optional<Theme> ThemeStore::theme(const QString &id) const
{
    for (const Theme &theme : m_themes) {
        if (theme.id == id)
            return theme;
    }
    return std::nullopt;
}

std::vector<Theme> ThemeStore::lightThemes() const
{
    std::vector<Theme> out;
    for (const Theme &theme : m_themes) {
        if (!theme.isDark())
            out.push_back(theme);
    }
    return out;
}

std::vector<Theme> ThemeStore::darkThemes() const
{
    std::vector<Theme> out;
    for (const Theme &theme : m_themes) {
        if (theme.isDark())
            out.push_back(theme);
    }
    return out;
}

void ThemeStore::setMode(Mode mode)
{
    // Emits only on a real change and saves nothing; callers follow it with commit().
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void ThemeStore::useFixed(const QString &id)
{
    // An unknown id is ignored entirely. A known id commits even when nothing changed, which
    // reapplies the theme to every applier.
    if (!theme(id))
        return;
    if (m_fixedID != id) {
        m_fixedID = id;
        emit fixedIDChanged();
    }
    setMode(Mode::fixed);
    commit();
}

void ThemeStore::useAutomatic()
{
    setMode(Mode::automatic);
    commit();
}

void ThemeStore::setLight(const QString &id)
{
    if (!theme(id))
        return;
    if (m_lightID != id) {
        m_lightID = id;
        emit lightIDChanged();
    }
    commit();
}

void ThemeStore::setDark(const QString &id)
{
    if (!theme(id))
        return;
    if (m_darkID != id) {
        m_darkID = id;
        emit darkIDChanged();
    }
    commit();
}

void ThemeStore::toggleLightDark()
{
    // Goes by the appearance of the theme in force, not by the mode. With a dark theme showing, it
    // fixes the light id, and the mode becomes fixed either way.
    useFixed(m_current.isDark() ? m_lightID : m_darkID);
}

void ThemeStore::adoptLegacyAppearance(std::optional<bool> prefersDark)
{
    // Acts only while no mode has been saved. The commit that follows saves one, so later calls do
    // nothing.
    if (m_defaults.contains(QString::fromLatin1(kModeKey)))
        return;
    if (!prefersDark)
        useAutomatic();
    else
        useFixed(*prefersDark ? m_darkID : m_lightID);
}

void ThemeStore::start()
{
    // A live connection means start already ran. Without a QCoreApplication no connection is made,
    // so a later call commits again.
    if (m_appearanceObservation)
        return;
    commit();
    if (!QCoreApplication::instance())
        return;
    QPointer<ThemeStore> self(this);
    m_appearanceObservation = connect(&Appearance::Monitor::shared(), &Appearance::Monitor::changed, this, [self] {
        // Handling is posted to the event loop, and the QPointer check drops it if the store has
        // been destroyed in the meantime.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->systemAppearanceChanged();
            },
            Qt::QueuedConnection);
    });
}

void ThemeStore::commit()
{
    m_defaults.setValue(QString::fromLatin1(kModeKey), modeText(m_mode));
    m_defaults.setValue(QString::fromLatin1(kFixedKey), m_fixedID);
    m_defaults.setValue(QString::fromLatin1(kLightKey), m_lightID);
    m_defaults.setValue(QString::fromLatin1(kDarkKey), m_darkID);
    if (m_mode == Mode::automatic) {
        // The override goes first: the desktop's appearance shows through only
        // without it.
        m_setAppAppearance(std::nullopt);
        const bool dark = m_readSystemIsDark();
        if (dark != m_systemIsDark) {
            m_systemIsDark = dark;
            emit systemIsDarkChanged();
        }
    }
    resolve();
}

void ThemeStore::resolve()
{
    // For example, automatic mode with a dark desktop wants m_darkID, and an id that names no
    // loaded theme gives the first theme.
    const QString wanted = m_mode == Mode::fixed ? m_fixedID : (m_systemIsDark ? m_darkID : m_lightID);
    const Theme chosen = theme(wanted).value_or(m_themes.front());
    // In fixed mode the app appearance follows the chosen theme's darkness. Automatic mode leaves
    // it untouched here.
    if (m_mode == Mode::fixed)
        m_setAppAppearance(chosen.isDark());
    if (!(chosen == m_current)) {
        m_current = chosen;
        emit currentChanged();
    }
    // Tokens are rebuilt from the current theme on every resolution, and tokensChanged fires only
    // when they differ.
    const ThemeTokens tokens(m_current);
    if (!(tokens == m_tokens)) {
        m_tokens = tokens;
        emit tokensChanged();
    }
    // Every resolution reaches every applier, changed or not.
    for (ThemeApplicable *applier : m_appliers.live())
        applier->applyTheme(m_current, m_tokens);
}

void ThemeStore::systemAppearanceChanged()
{
    // Ignored in fixed mode, so m_systemIsDark can go stale there. commit() rereads it when the
    // mode returns to automatic.
    if (m_mode == Mode::fixed)
        return;
    const bool dark = m_readSystemIsDark();
    if (dark == m_systemIsDark)
        return;
    m_systemIsDark = dark;
    emit systemIsDarkChanged();
    resolve();
}

bool ThemeStore::systemAppearanceIsDark()
{
    return Appearance::systemIsDark();
}

void ThemeStore::registerApplier(ThemeApplicable *applier)
{
    // A newly added applier gets the theme in force at once. One already in the list is not
    // reapplied here.
    if (m_appliers.insert(applier))
        applier->applyTheme(m_current, m_tokens);
}

} // namespace ovix
