#pragma once

#include "UI/Settings/SettingsNavigation.h"

#include <QWidget>

#include <optional>

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace ovix {

class SettingsView;

// The settings window's sidebar: the list of the workspace's profiles
// ("Perfis") and the hosted application panes ("Aplicativo"), with the
// buttons that create and remove profiles below it. The list shows the
// window's selection and hands every choice of the user to
// SettingsView::requestSelection; it never moves the selection itself.
//
// Main thread only; lives inside its window.
class SettingsSidebar final : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSidebar(SettingsView &view, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QToolButton *createButton() const { return m_create; }
    QToolButton *removeButton() const { return m_remove; }
    // The row of `selection`; null when the list has none.
    QListWidgetItem *row(const SettingsSelection &selection) const;

    // Rebuilds the rows (profiles changed) and shows the selection.
    void rebuild();
    // Shows the window's selection and the buttons' state.
    void sync();

private:
    void userChose();
    void paintSymbols();

    SettingsView &m_view;
    QListWidget *m_list;
    QToolButton *m_create;
    QToolButton *m_remove;
    bool m_syncing = false;
};

} // namespace ovix
