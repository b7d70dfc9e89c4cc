#include "UI/CloseConfirmationAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace ovix {

bool runCloseConfirmationAlert(const CloseConfirmation &confirmation, QWidget *parent)
{
    QMessageBox alert(parent);
    // Over a window, it holds that window only.
    if (parent)
        alert.setWindowModality(Qt::WindowModal);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(confirmation.title);
    alert.setText(confirmation.title);
    alert.setInformativeText(confirmation.message);
    // One role for both keeps them in the order added on every desktop's
    // button layout; the answer comes from which button was clicked.
    QPushButton *cancel = alert.addButton(QStringLiteral("Cancelar"), QMessageBox::ActionRole);
    QPushButton *action = alert.addButton(confirmation.action, QMessageBox::ActionRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    return alert.clickedButton() == action;
}

} // namespace ovix
