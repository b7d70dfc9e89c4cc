/*
 * Gives each TabChip a screen-reader interface. A factory, registered once, answers only for
 * objects whose class name is the chip's. The interface reads selection and rename permission from
 * the chip's current state. It turns the press and rename actions into the chip's own request
 * signals.
 */
#include "UI/Workspace/TabChipAccessible.h"

#include "UI/Workspace/TabChip.h"

namespace ovix {

namespace {

QAccessibleInterface *makeChipInterface(const QString &className, QObject *object)
{
    // Qt asks every installed factory about each accessible object, so returning null leaves other
    // classes to the other factories.
    if (className != QLatin1String("ovix::TabChip") || !object || !object->isWidgetType())
        return nullptr;
    return new TabChipAccessible(static_cast<TabChip *>(object));
}

} // namespace

TabChipAccessible::TabChipAccessible(TabChip *chip)
    : QAccessibleWidget(chip, QAccessible::PageTab)
{
}

TabChip *TabChipAccessible::chip() const
{
    return static_cast<TabChip *>(widget());
}

QAccessible::State TabChipAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    // Selection mirrors the state the strip last gave the chip, so it only changes through
    // setState.
    state.selected = chip()->state().isSelected;
    return state;
}

QStringList TabChipAccessible::actionNames() const
{
    QStringList names{pressAction()};
    if (chip()->state().canRename)
        names << QString::fromUtf8(kRenameAction);
    return names;
}

void TabChipAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        emit chip()->selectRequested();
    else if (actionName == QString::fromUtf8(kRenameAction) && chip()->state().canRename)
        emit chip()->renameRequested();
}

QStringList TabChipAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

void TabChipAccessible::install()
{
    // A function-local static runs its initializer once, so repeated install calls register the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(makeChipInterface);
        return true;
    }();
    (void)installed;
}

} // namespace ovix
