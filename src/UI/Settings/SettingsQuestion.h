#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace ovix {

// A question of the settings window: a message box over the window that
// holds only that window and returns at once; it deletes itself when it
// closes. The title shows above the message.
QMessageBox *settingsQuestion(QWidget *window, const QString &title, const QString &message = {});

// The look every question of the settings window shares: wide enough that
// its title and message read in a line or two, and the application's own
// warning symbol in the theme's accent instead of the desktop's stock icon.
inline constexpr int kSettingsQuestionTextWidth = 460;
void shapeSettingsQuestion(QMessageBox *question);

enum class SettingsAnswer {
    plain,
    // Drawn in the theme's red.
    destructive,
    // The default and the escape answer: Return and Escape choose it, so
    // neither ever loses work.
    safe,
};
// Adds an answer after the ones already there.
QPushButton *addSettingsAnswer(QMessageBox *question, const QString &title, SettingsAnswer kind);

} // namespace ovix
