#include "UI/Settings/SettingsQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace ovix {

QMessageBox *settingsQuestion(QWidget *window, const QString &title, const QString &message)
{
    auto *question = new QMessageBox(window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(title);
    question->setText(title);
    question->setTextFormat(Qt::PlainText);
    if (!message.isEmpty())
        question->setInformativeText(message);
    return question;
}

QPushButton *addSettingsAnswer(QMessageBox *question, const QString &title, SettingsAnswer kind)
{
    // One role for all keeps them in the order added on every desktop's
    // button layout; the caller acts on the button clicked.
    QPushButton *button = question->addButton(title, QMessageBox::ActionRole);
    button->setAutoDefault(false);
    switch (kind) {
    case SettingsAnswer::plain:
        break;
    case SettingsAnswer::destructive: {
        QPalette palette = button->palette();
        // The window's themed palette carries the theme's red.
        const QWidget *window = question->parentWidget() ? question->parentWidget() : question;
        palette.setColor(QPalette::ButtonText, window->palette().color(QPalette::BrightText));
        button->setPalette(palette);
        break;
    }
    case SettingsAnswer::safe:
        button->setAutoDefault(true);
        question->setDefaultButton(button);
        question->setEscapeButton(button);
        break;
    }
    return button;
}

} // namespace ovix
