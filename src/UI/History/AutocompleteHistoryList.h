#pragma once

#include "Models/Profile.h"

#include <QKeySequence>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QUndoStack>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableView;

namespace ovix {

class AutocompleteHistoryModel;
class HistoryTableModel;

// The history browser: an introduction, the profile picker and search
// field, the table of entries (or a progress or empty state), a footer
// (remove, pin, count, clear a profile) and a row for the undo banner or
// the last pin's outcome. It keeps only its selection and its two
// confirmations; loading and every change go through the page model.
// Removals go onto `undoStack` (the settings window's) when one is given.
//
// Main thread only.
class AutocompleteHistoryList final : public QWidget
{
    Q_OBJECT

public:
    // The binding that undoes a removal, as the texts name it.
    static QKeySequence undoShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Z); }

    AutocompleteHistoryList(AutocompleteHistoryModel &model, const QList<Profile> &profiles,
                            QUndoStack *undoStack = nullptr, QWidget *parent = nullptr);

    void setProfiles(const QList<Profile> &profiles);

    // The ids of the selected lines.
    QSet<QUuid> selection() const;
    void setSelection(const QSet<QUuid> &ids);

    // Delete key and "Remover": one line at once, several after asking.
    void requestRemoval();
    // The menu of a line; the caller owns it.
    QMenu *contextMenu(int row);

    // --- texts ---
    QString countLabelText() const;
    QString removalTitle() const;
    QString profileName() const;

    // --- parts, for the window and for tests ---
    QComboBox *profilePicker() const { return m_profiles; }
    QLineEdit *searchField() const { return m_search; }
    QTableView *table() const { return m_table; }
    HistoryTableModel *tableModel() const { return m_tableModel; }
    QStackedWidget *listArea() const { return m_area; }
    QWidget *progressState() const { return m_progress; }
    QWidget *emptyState() const { return m_empty; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *emptyDescription() const { return m_emptyDescription; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *pinButton() const { return m_pin; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *countLabel() const { return m_count; }
    QWidget *undoBanner() const { return m_undoBanner; }
    QLabel *undoMessage() const { return m_undoMessage; }
    QPushButton *undoButton() const { return m_undo; }
    QLabel *pinMessageLabel() const { return m_pinMessage; }
    QPushButton *showMoreButton() const { return m_showMore; }
    QMessageBox *removalDialog() const { return m_removalDialog; }
    QMessageBox *clearDialog() const { return m_clearDialog; }

public slots:
    // The find action: the search field takes the keyboard focus.
    void focusSearch();

private:
    void buildControls();
    void buildFooter();
    void buildMessageRow();
    void entriesChanged();
    void refreshTable();
    void updateArea();
    void updateFooter();
    void updateMessageRow();
    void syncProfilePicker();
    void removeSelection();
    void confirmRemoval();
    void confirmClear();
    QSet<QUuid> target(int row) const;

    AutocompleteHistoryModel &m_model;
    QList<Profile> m_profileList;
    QPointer<QUndoStack> m_undoStack;
    HistoryTableModel *m_tableModel;

    QComboBox *m_profiles = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDescription = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_pin = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_undoBanner = nullptr;
    QLabel *m_undoMessage = nullptr;
    QPushButton *m_undo = nullptr;
    QLabel *m_pinMessage = nullptr;
    QPointer<QPushButton> m_showMore;
    QPointer<QMessageBox> m_removalDialog;
    QPointer<QMessageBox> m_clearDialog;
};

} // namespace ovix
