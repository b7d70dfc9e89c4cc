#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Composer/ThemedView.h"
#include "UI/Motion.h"

#include <optional>

class QVariantAnimation;

namespace ovix {

// One permission's status as a coloured symbol and a short label, read by
// screen readers as "title: label". An animated badge turns one symbol into
// the next and eases the change, and bounces once when the grant count
// moves while it is on screen (never when it first shows, never under
// reduced motion). Main thread.
class PermissionStatusBadge final : public ThemedView
{
    Q_OBJECT

public:
    enum class SymbolTransition { none, crossFade, replace };
    // What the last status change started.
    struct Change {
        SymbolTransition symbol = SymbolTransition::none;
        // None: shown at once.
        std::optional<Motion::Curve> animation;
    };

    PermissionStatusBadge(PermissionItem item, PermissionStatus status, qint64 grantCount, bool animated,
                          QWidget *parent = nullptr);

    PermissionItem item() const { return m_item; }
    PermissionStatus status() const { return m_status; }
    qint64 grantCount() const { return m_grantCount; }
    bool animated() const { return m_animated; }
    void setAnimated(bool animated) { m_animated = animated; }
    void set(PermissionStatus status, qint64 grantCount);

    const std::optional<Change> &lastChange() const { return m_lastChange; }
    int bounceCount() const { return m_bounces; }
    bool isChanging() const;
    bool isBouncing() const;
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void restyle() override { update(); }

private:
    // The value whose change bounces the symbol: the grant count while
    // animated with full motion, else a constant that never changes.
    qint64 bounceTrigger() const;
    void describe();

    PermissionItem m_item;
    PermissionStatus m_status;
    PermissionStatus m_previous;
    qint64 m_grantCount;
    bool m_animated;
    qint64 m_shownTrigger = 0;
    std::optional<Change> m_lastChange;
    int m_bounces = 0;
    QVariantAnimation *m_change;
    QVariantAnimation *m_bounce;
};

} // namespace ovix
