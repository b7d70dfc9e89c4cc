#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace ovix::Appearance {

// Whether the desktop prefers dark: the freedesktop portal's colour scheme
// when it says so, else the lightness of the desktop's own window colour.
// False without a GUI application.
bool systemIsDark();

// Forces the application's palette dark (true) or light (false); none goes
// back to the desktop's own. Nothing happens without a GUI application.
void setAppAppearance(std::optional<bool> dark);

// Whether the desktop asks for less motion (GNOME's animation switch, read
// through the portal); false where the desktop says nothing.
bool reduceMotion();

// Tells, on the main thread, that the desktop's appearance may have changed.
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
private slots:
    void portalSettingChanged(const QString &space, const QString &key, const QDBusVariant &value);
};

} // namespace ovix::Appearance
