#pragma once

// What the input bar's tests share: a recorder of every editor callback, with
// the optional ones present or not, and keys sent as Qt delivers them.
#include "UI/Composer/ComposerActions.h"
#include "UI/Composer/ComposerTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>

#include <vector>

namespace ovix::test {

// The optional actions, as a set of flags.
enum ComposerOptional : unsigned {
    kSubmitNow = 1,
    kAnswerCommand = 2,
    kSendControl = 4,
    kInterrupt = 8,
    kSendEOF = 16,
    kPasteToTerminal = 32,
    kAllOptional = 63,
};

struct ComposerRecorder {
    QStringList calls;
    bool sendControlResult = true;
    bool answerResult = true;
    std::vector<ImageAttachment> images;
    QStringList errors;

    ComposerActions actions(unsigned present)
    {
        ComposerActions a;
        a.submit = [this] { calls << QStringLiteral("submit"); };
        if (present & kSubmitNow)
            a.submitNow = [this] { calls << QStringLiteral("submitNow"); };
        if (present & kAnswerCommand)
            a.answerCommand = [this] {
                calls << QStringLiteral("answerCommand");
                return answerResult;
            };
        a.acceptSuggestion = [this] { calls << QStringLiteral("acceptSuggestion"); };
        a.previousHistory = [this] { calls << QStringLiteral("previousHistory"); };
        a.nextHistory = [this] { calls << QStringLiteral("nextHistory"); };
        if (present & kSendControl)
            a.sendControl = [this](std::uint8_t byte) {
                calls << QStringLiteral("sendControl:%1").arg(byte, 2, 16, QLatin1Char('0'));
                return sendControlResult;
            };
        if (present & kInterrupt)
            a.interrupt = [this] { calls << QStringLiteral("interrupt"); };
        if (present & kSendEOF)
            a.sendEOF = [this] { calls << QStringLiteral("sendEOF"); };
        a.attachImage = [this](const ImageAttachment &image) { images.push_back(image); };
        if (present & kPasteToTerminal)
            a.pasteImageToTerminal = [this] { calls << QStringLiteral("pasteImageToTerminal"); };
        a.reportError = [this](const QString &text) { errors << text; };
        a.userMouseDown = [this] { calls << QStringLiteral("userMouseDown"); };
        a.didMount = [this] { calls << QStringLiteral("didMount"); };
        return a;
    }

    // The callbacks straight into the editor, as the bridge would.
    void install(ComposerTextView &editor, unsigned present)
    {
        const ComposerActions a = actions(present);
        editor.submit = a.submit;
        editor.submitNow = a.submitNow;
        editor.answerCommand = a.answerCommand;
        editor.acceptSuggestion = a.acceptSuggestion;
        editor.previousHistory = a.previousHistory;
        editor.nextHistory = a.nextHistory;
        editor.sendControl = a.sendControl;
        editor.interrupt = a.interrupt;
        editor.sendEOF = a.sendEOF;
        editor.attachImage = a.attachImage;
        editor.pasteImageToTerminal = a.pasteImageToTerminal;
        editor.reportError = a.reportError;
        editor.userMouseDown = a.userMouseDown;
    }
};

// The text a key produces, as the platform reports it with the event.
// Counts the emissions of one signal.
struct SignalCount {
    template <class Object, class Signal>
    SignalCount(Object *object, Signal signal)
    {
        QObject::connect(object, signal, [this] { ++count; });
    }
    int count = 0;
};

inline QString keyText(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        return QString();
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter(key - Qt::Key_A + 'a');
        return QString((modifiers & Qt::ShiftModifier) ? letter.toUpper() : letter);
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    default:
        return QString();
    }
}

// A key press as the application delivers it: the shortcut check first, then
// the press unless the check was taken. Whether the widget accepted the press.
inline bool pressKey(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QString text = keyText(key, modifiers);
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(&widget, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    return press.isAccepted();
}

inline void typeText(QWidget &widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
    }
}

} // namespace ovix::test
