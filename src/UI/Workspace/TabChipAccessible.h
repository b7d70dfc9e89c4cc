#pragma once

#include <QAccessibleWidget>

namespace ovix {

class TabChip;

// What screen readers see of a tab chip: a page tab, selected when its tab
// is, whose press selects it and which offers "Renomear aba" while the tab
// can be renamed.
class TabChipAccessible final : public QAccessibleWidget
{
public:
    static constexpr const char *kRenameAction = "Renomear aba";

    explicit TabChipAccessible(TabChip *chip);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // Registers the factory once; chips made afterwards use this interface.
    static void install();

private:
    TabChip *chip() const;
};

} // namespace ovix
