#pragma once

#include "UI/Composer/ComposerSymbols.h"

#include <QColor>
#include <QString>

class QToolButton;

namespace ovix {

// The label of a bar button that turns into its icon alone when the bar is
// narrow: `compact` keeps only the symbol, with the title as the screen
// reader's name. Applied to a tool button, which then shows it.
struct AdaptiveLabel {
    QString title;
    ComposerSymbol systemImage;
    bool compact = false;

    void apply(QToolButton *button, const QColor &color) const;
};

} // namespace ovix
