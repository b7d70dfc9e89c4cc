#pragma once

#include "Theme/ThemeColor.h"
#include "Workspace/LabelColor.h"

#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QString>

#include <functional>
#include <optional>

namespace ovix {

// The round colour images of the menus, each made once per colour and
// diameter and kept for the rest of the run. Main thread only.
struct LabelSwatchImage {
    // The colour's hex text, a hyphen and the diameter with its fraction:
    // "#ff3b30-12.0".
    static QString key(const ThemeColor &color, qreal diameter);
    // A round image filled with `color` and a faint dark rim, drawn at
    // whatever scale the menu asks for; never a mask icon.
    static QIcon image(const ThemeColor &color, qreal diameter);
    static qsizetype cacheSize();
};

// The colour choice of the menus: "Sem cor", then the nine colours with
// their swatches, the current one checked. The entries are made afresh each
// time the menu opens, so the swatches follow the theme of the window the
// menu belongs to (its theme scope). Main thread only.
class LabelColorMenu final : public QMenu
{
    Q_OBJECT

public:
    using Choose = std::function<void(const std::optional<LabelColor> &)>;
    static constexpr qreal kSwatchDiameter = 12;

    LabelColorMenu(const std::optional<LabelColor> &selection, Choose choose, QWidget *parent = nullptr);

    const std::optional<LabelColor> &selection() const { return m_selection; }
    void setSelection(const std::optional<LabelColor> &selection);

    // The entry for `color` (nil: "Sem cor").
    QAction *entry(const std::optional<LabelColor> &color) const;

private:
    void rebuild();

    std::optional<LabelColor> m_selection;
    Choose m_choose;
    QActionGroup *m_group = nullptr;
};

} // namespace ovix
