#pragma once

#include "Theme/ThemeColor.h"

namespace ovix {

struct ThemeTokens;

// The colours an input bar's editor is painted in, taken from the theme.
struct ComposerColours {
    ThemeColor text;
    ThemeColor caret;
    ThemeColor suggestion; // the ghost continuation after the caret
    ThemeColor selection;
    ThemeColor selectionText;
    bool lightKnob = true; // the scroll bar's knob, light on a dark background

    static ComposerColours of(const ThemeTokens &tokens);

    friend bool operator==(const ComposerColours &, const ComposerColours &) = default;
};

// What an input bar's document asks of the editor that shows it. The editor
// is a widget of the interface layer; it implements this and the document
// owns it, so that the editor outlives every view that hosts it.
// Main thread only.
class ComposerEditorLink
{
public:
    virtual ~ComposerEditorLink() = default;
    virtual void applyColours(const ComposerColours &colours) = 0;
    // A saved draft was put back: the caret goes to its end.
    virtual void moveCaretToEnd() = 0;
    // The document closed for good: drop every callback and the suggestion,
    // and leave whatever view hosts the editor.
    virtual void documentClosed() = 0;
};

} // namespace ovix
