#pragma once

#include "Theme/ThemeColor.h"
#include "Theme/ThemeTokens.h"

#include <QColor>
#include <QObject>

#include <optional>

class QWidget;

namespace ovix {

// A theme colour as Qt paints it: sRGB, opaque.
inline QColor toQColor(const ThemeColor &color)
{
    return QColor(color.red, color.green, color.blue);
}

// The theme tokens a window hands down to every view below it. A root view
// installs one scope and writes the store's tokens into it; a view reads the
// nearest scope above it, or the fallback tokens when there is none.
class ThemeScope final : public QObject
{
    Q_OBJECT
public:
    // The scope of `root`, created on first use.
    static ThemeScope *install(QWidget *root);
    // The nearest scope at or above `widget`; null without one.
    static ThemeScope *find(const QWidget *widget);
    static ThemeTokens tokensFor(const QWidget *widget);

    const ThemeTokens &tokens() const { return m_tokens; }
    void setTokens(const ThemeTokens &tokens);

signals:
    void tokensChanged();

private:
    explicit ThemeScope(QWidget *root);
    ThemeTokens m_tokens;
};

} // namespace ovix
