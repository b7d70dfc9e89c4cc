#pragma once

#include <QString>

namespace ovix {

// The key labels the tab's hints and help texts show, in Linux notation
// ("Ctrl+Shift+K"). The application's shortcuts are the app layer's table,
// which the views may not reach: whoever builds the views fills these from
// it. The input bar's own keys are fixed and live here.
struct ComposerKeyLabels {
    QString interrupt;           // stop the running command or turn
    QString toggleKeyboardOwner; // the keyboard between the bar and the terminal
    QString toggleAssistant;     // show or hide the assistant panel
    QString toggleDestination;   // the bar between terminal and assistant
    QString toggleAgent;         // agent mode on or off
    QString focusInput;          // the keyboard back to the bar
    QString restartSession;
    QString reconnect;

    // The input bar's keys: the bare signs stay, modifiers are named.
    static inline const QString newLine = QStringLiteral("Shift+↵");
    static inline const QString submitNow = QStringLiteral("Ctrl+↵");
    static inline const QString answerCommand = QStringLiteral("Alt+↵");
    static inline const QString submitNowName = QStringLiteral("Ctrl+Return");

    friend bool operator==(const ComposerKeyLabels &, const ComposerKeyLabels &) = default;
};

// "title · key", or the title alone when the key has no label.
inline QString withKey(const QString &title, const QString &key)
{
    return key.isEmpty() ? title : title + QStringLiteral(" · ") + key;
}

} // namespace ovix
