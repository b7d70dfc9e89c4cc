#pragma once

#include "Support/WeakList.h"
#include "Theme/Theme.h"
#include "Theme/ThemeApplicable.h"
#include "Theme/ThemeTokens.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace ovix {

class UserDefaults;

// Decides the theme in force: a fixed theme, or a light and a dark theme
// that follow the desktop's appearance. Every change of choice is saved at
// once, resolved and pushed to every registered applier. Main thread only.
class ThemeStore final : public QObject
{
    Q_OBJECT
public:
    enum class Mode { fixed, automatic };

    static constexpr const char *kModeKey = "ovix.theme.mode";
    static constexpr const char *kFixedKey = "ovix.theme.fixed";
    static constexpr const char *kLightKey = "ovix.theme.light";
    static constexpr const char *kDarkKey = "ovix.theme.dark";

    using ReadSystemIsDark = std::function<bool()>;
    using SetAppAppearance = std::function<void(std::optional<bool>)>;

    ThemeStore(std::vector<Theme> themes, UserDefaults &defaults, ReadSystemIsDark readSystemIsDark = {},
               SetAppAppearance setAppAppearance = {});
    static ThemeStore &shared();

    static QString modeText(Mode mode);

    const std::vector<Theme> &themes() const { return m_themes; }
    Mode mode() const { return m_mode; }
    QString fixedID() const { return m_fixedID; }
    QString lightID() const { return m_lightID; }
    QString darkID() const { return m_darkID; }
    bool systemIsDark() const { return m_systemIsDark; }
    const Theme &current() const { return m_current; }
    const ThemeTokens &tokens() const { return m_tokens; }

    std::optional<Theme> theme(const QString &id) const;
    std::vector<Theme> lightThemes() const;
    std::vector<Theme> darkThemes() const;

    void useFixed(const QString &id);
    void useAutomatic();
    void setLight(const QString &id);
    void setDark(const QString &id);
    void toggleLightDark();
    void adoptLegacyAppearance(std::optional<bool> prefersDark);
    void start();
    void registerApplier(ThemeApplicable *applier);

    // The desktop's appearance may have changed (the start-up observation
    // calls this on the main thread).
    void systemAppearanceChanged();

    // The default appearance functions.
    static bool systemAppearanceIsDark();

signals:
    void modeChanged();
    void fixedIDChanged();
    void lightIDChanged();
    void darkIDChanged();
    void systemIsDarkChanged();
    void currentChanged();
    void tokensChanged();

private:
    QString validated(const QString &key, const QString &preferred) const;
    void setMode(Mode mode);
    void commit();
    void resolve();

    std::vector<Theme> m_themes;
    QSet<QString> m_ids;
    Mode m_mode = Mode::automatic;
    QString m_fixedID;
    QString m_lightID;
    QString m_darkID;
    bool m_systemIsDark = false;
    Theme m_current;
    ThemeTokens m_tokens;
    UserDefaults &m_defaults;
    ReadSystemIsDark m_readSystemIsDark;
    SetAppAppearance m_setAppAppearance;
    WeakList<ThemeApplicable> m_appliers;
    QMetaObject::Connection m_appearanceObservation;
};

} // namespace ovix
