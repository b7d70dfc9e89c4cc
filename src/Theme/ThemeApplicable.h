#pragma once

namespace ovix {

struct Theme;
struct ThemeTokens;

// Implemented by the QObjects that repaint themselves with the theme in force
// (terminal views, the terminal container, overlays, input-bar documents).
// Called on the main thread, at registration and on every resolution.
class ThemeApplicable
{
public:
    virtual ~ThemeApplicable() = default;
    virtual void applyTheme(const Theme &theme, const ThemeTokens &tokens) = 0;
};

} // namespace ovix
