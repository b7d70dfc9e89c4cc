#pragma once

#include <QString>

#include <functional>

namespace ovix {

// What the user is asked before a window closes or the application quits
// with something at risk: the headline, the explanation and the title of the
// button that confirms. The way of asking is handed in (`Ask`), so the
// models never show a dialog themselves. Main thread.
struct CloseConfirmation {
    // Shows the confirmation and answers true only when the user confirmed.
    using Ask = std::function<bool(const CloseConfirmation &)>;

    QString title;
    QString message;
    QString action;

    // Closing one window.
    static CloseConfirmation closingWindow(const QString &message);
    // Quitting the application.
    static CloseConfirmation quitting(const QString &message);

    friend bool operator==(const CloseConfirmation &, const CloseConfirmation &) = default;
};

} // namespace ovix
