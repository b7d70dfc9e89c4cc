#pragma once

#include <QObject>

#include <optional>

namespace ovix {
class PortalSettings;
}

namespace ovix::Appearance {

// Whether the desktop prefers dark: the freedesktop portal's colour scheme
// when it says so, else the lightness of the desktop's own window colour.
// False without a GUI application. The portal is asked once; its change
// signal keeps the answer current (Monitor tells of changes), so callers may
// ask as often as they like. Main thread only.
bool systemIsDark();
// The same decision over the given portal settings.
bool systemIsDark(PortalSettings &portal);

// Forces the application's palette dark (true) or light (false); none goes
// back to the desktop's own. Nothing happens without a GUI application.
void setAppAppearance(std::optional<bool> dark);

// Whether the desktop asks for less motion (GNOME's animation switch, read
// through the portal); false where the desktop says nothing.
bool reduceMotion();

// Tells, on the main thread, that the desktop's appearance may have changed:
// the portal announced another colour scheme or animation switch, or the
// platform theme changed.
class Monitor : public QObject
{
    Q_OBJECT
public:
    static Monitor &shared();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Monitor();
    bool m_pending = false;
};

} // namespace ovix::Appearance
