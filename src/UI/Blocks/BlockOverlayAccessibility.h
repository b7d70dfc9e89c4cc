#pragma once

#include "UI/Blocks/BlockOverlayView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <vector>

namespace ovix {

// Makes Qt's accessibility ask us for the overlay's interface; once per run.
void installBlockOverlayAccessibility();

// One drawn block as assistive technology sees it: a group with the block's
// label, its place on screen and its actions. Owned by Qt's accessibility
// cache from registration until the overlay drops it.
class BlockAccessibleElement final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    BlockAccessibleElement(BlockOverlayView *overlay, std::uint64_t block);

    std::uint64_t block() const { return m_block; }
    QAccessible::Id id() const { return m_id; }
    void setID(QAccessible::Id id) { m_id = id; }
    // The frame in the overlay's coordinates.
    const QRect &frame() const { return m_frame; }
    const std::vector<BlockAccessibilityEntry> &entries() const { return m_entries; }

    // Label, frame and actions as of this refresh; the actions act on `session`.
    void update(const QString &label, const QRect &frame, TerminalSession *session,
                std::vector<BlockAccessibilityEntry> entries);
    // Runs the named action; false when the session has gone or no action has that name.
    bool perform(const QString &name);

    // QAccessibleInterface
    bool isValid() const override { return !m_overlay.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    QString localizedActionName(const QString &name) const override { return name; }
    QString localizedActionDescription(const QString &name) const override { return name; }
    void doAction(const QString &name) override { perform(name); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<BlockOverlayView> m_overlay;
    std::uint64_t m_block;
    QAccessible::Id m_id = 0;
    QString m_label;
    QRect m_frame;
    QPointer<TerminalSession> m_session;
    std::vector<BlockAccessibilityEntry> m_entries;
};

// The overlay itself: not an element of its own but a group, "Blocos de
// comando", whose children are the blocks' elements and the visible pill.
class BlockOverlayAccessible final : public QAccessibleWidget
{
public:
    explicit BlockOverlayAccessible(BlockOverlayView *overlay);

    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    std::vector<QAccessibleInterface *> children() const;
    BlockOverlayView *overlay() const;
};

} // namespace ovix
