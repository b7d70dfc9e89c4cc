#pragma once

#include "Theme/Theme.h"
#include "Theme/ThemeTokens.h"

#include <QAbstractButton>
#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// One theme as a small terminal in its own colours, with its name below:
// a flat button that runs its action when pressed (click, or Space with the
// focus on it). Everything in the preview comes from the card's own theme;
// the outline and check mark of a card with a role come from `accent`, which
// the host gives every card alike. Main thread.
class ThemePreviewCard final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Role : std::uint8_t { inUse, light, dark };

    static constexpr int kInset = 10;
    static constexpr int kMinimumPreviewHeight = 84;
    static constexpr int kCornerRadius = 8;
    static constexpr qreal kRoleOutline = 2.5;
    static constexpr qreal kPlainOutline = 1;
    static constexpr int kDotSide = 10;
    static constexpr int kDotSpacing = 4;

    // The word beside the name: "claro", "escuro", or nothing.
    static QString word(std::optional<Role> role);
    // What screen readers say of the role ("" without one).
    static QString accessibleValue(std::optional<Role> role);

    ThemePreviewCard(Theme theme, std::optional<Role> role, const QColor &accent, std::function<void()> action,
                     QWidget *parent = nullptr);

    const Theme &theme() const { return m_theme; }
    std::optional<Role> role() const { return m_role; }
    const QColor &accent() const { return m_accent; }
    // The host's redraw after its store changed.
    void setRole(std::optional<Role> role);
    void setAccent(const QColor &accent);

    // The miniature terminal, in the card's coordinates.
    QRect previewRect() const;
    // Where the eight colour dots lie, ANSI 0 to 7.
    QRect dotRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The whole rectangle takes the click, empty parts included.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    int previewHeight() const;
    int nameRowHeight() const;
    QFont monoFont() const;
    QFont sizedFont(int pixels) const;

    Theme m_theme;
    ThemeTokens m_tokens;
    std::optional<Role> m_role;
    QColor m_accent;
};

} // namespace ovix
