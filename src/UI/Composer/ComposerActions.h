#pragma once

#include "Models/ImageAttachment.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ovix {

// The callbacks through which an input bar reaches the rest of the system.
// The tab view fills them; the bridge carries them into the editor. An empty
// optional action changes how the editor treats its keys (an absent
// `interrupt` leaves Ctrl+C to the text view, for example).
struct ComposerActions {
    std::function<void()> submit;                      // Return
    std::function<void()> submitNow;                   // optional: Ctrl+Return
    std::function<bool()> answerCommand;               // optional: Alt+Return; whether it took the key
    std::function<void()> acceptSuggestion;            // Tab or Right on the ghost suggestion
    std::function<void()> previousHistory;             // Up on the first line, Alt+Up
    std::function<void()> nextHistory;                 // Down on the last line, Alt+Down
    std::function<bool(std::uint8_t)> sendControl;     // optional: one control byte; whether it was sent
    std::function<void()> interrupt;                   // optional: Ctrl+C
    std::function<void()> sendEOF;                     // optional: Ctrl+D on an empty draft
    std::function<void(const ImageAttachment &)> attachImage;
    std::function<void()> pasteImageToTerminal;        // optional: an image for the running program
    std::function<void(const QString &)> reportError; // paste failures
    std::function<void()> userMouseDown;               // every press in the editor
    std::function<void()> didMount;                    // the editor's host was shown in a window
};

} // namespace ovix
