/*
 * Builds the label-colour menu: "no colour" first, then each LabelColor, as an exclusive group of
 * checkable actions. Each action's data holds the colour's raw value, or an empty string for no
 * colour. The actions are rebuilt on every aboutToShow, so their icons use the tokens of the
 * menu's current theme scope. Swatch icons come from a cache that lives for the whole process,
 * keyed by hex and diameter. The no-colour icon is drawn in the secondary text colour. Choosing an
 * action stores the selection and then calls the Choose callback.
 */
#include "UI/Workspace/LabelColorMenu.h"

#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QActionGroup>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace ovix {

namespace {

// An icon painted at whatever size and scale it is asked for.
class PaintedIconEngine : public QIconEngine
{
public:
    // Paints onto a transparent pixmap of exactly the requested size by delegating to the
    // subclass's paint, so each size is drawn rather than scaled.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
};

// The swatch of one colour.
class SwatchIconEngine final : public PaintedIconEngine
{
public:
    explicit SwatchIconEngine(const QColor &color) : m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A half-pixel inset keeps the 0.5-wide rim inside the rect instead of clipped at its
        // edges.
        const QRectF circle = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setBrush(m_color);
        // The rim is 18% black, alpha qRound(45.9) = 46.
        painter->setPen(QPen(QColor(0, 0, 0, qRound(0.18 * 255)), 0.5));
        painter->drawEllipse(circle);
        painter->restore();
    }

    QIconEngine *clone() const override { return new SwatchIconEngine(m_color); }

private:
    QColor m_color;
};

class NoColorIconEngine final : public PaintedIconEngine
{
public:
    explicit NoColorIconEngine(const QColor &color) : m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        paintWorkspaceSymbol(*painter, WorkspaceSymbol::circleSlash, QRectF(rect), m_color, 1.0);
    }

    QIconEngine *clone() const override { return new NoColorIconEngine(m_color); }

private:
    QColor m_color;
};

// A function-local static built on first use and never cleared, so cacheSize only grows.
QHash<QString, QIcon> &swatchCache()
{
    static QHash<QString, QIcon> cache;
    return cache;
}

} // namespace

QString LabelSwatchImage::key(const ThemeColor &color, qreal diameter)
{
    // Uses up to 15 significant digits. 'g' drops a whole number's fraction, so one is added back:
    // 12 gives "12", then "12.0". Numbers with a point or in exponent form are left alone.
    QString number = QString::number(diameter, 'g', 15);
    if (!number.contains(u'.') && !number.contains(u'e'))
        number += QStringLiteral(".0");
    return color.hex() + u'-' + number;
}

QIcon LabelSwatchImage::image(const ThemeColor &color, qreal diameter)
{
    const QString cacheKey = key(color, diameter);
    auto &cache = swatchCache();
    if (auto found = cache.constFind(cacheKey); found != cache.cend())
        return *found;
    // The QColor is built from red, green and blue only, so the swatch is always opaque.
    QIcon icon(new SwatchIconEngine(QColor(color.red, color.green, color.blue)));
    cache.insert(cacheKey, icon);
    return icon;
}

qsizetype LabelSwatchImage::cacheSize()
{
    return swatchCache().size();
}

LabelColorMenu::LabelColorMenu(const std::optional<LabelColor> &selection, Choose choose, QWidget *parent)
    : QMenu(QStringLiteral("Cor"), parent), m_selection(selection), m_choose(std::move(choose))
{
    connect(this, &QMenu::aboutToShow, this, &LabelColorMenu::rebuild);
    rebuild();
}

void LabelColorMenu::setSelection(const std::optional<LabelColor> &selection)
{
    // Equal selections return at once. Otherwise the matching action is checked and the exclusive
    // group unchecks the rest. No matching action leaves the checks untouched.
    if (selection == m_selection)
        return;
    m_selection = selection;
    if (QAction *action = entry(selection))
        action->setChecked(true);
}

QAction *LabelColorMenu::entry(const std::optional<LabelColor> &color) const
{
    // No colour is matched through the empty string, the same data rebuild stores on the "no
    // colour" action. The first match in menu order wins.
    const QString wanted = color ? rawValue(*color) : QString();
    for (QAction *action : actions()) {
        if (action->data().toString() == wanted)
            return action;
    }
    return nullptr;
}

void LabelColorMenu::rebuild()
{
    // clear() removes the menu's actions. The old group is deleted and a fresh one made, so the
    // group holds only the actions built now.
    clear();
    delete m_group;
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    auto add = [&](const std::optional<LabelColor> &color, const QString &text, const QIcon &icon) {
        QAction *action = addAction(icon, text);
        action->setCheckable(true);
        // Checked from m_selection at build time, so a selection changed while the menu is closed
        // shows on the next open.
        action->setChecked(color == m_selection);
        action->setData(color ? rawValue(*color) : QString());
        action->setIconVisibleInMenu(true);
        m_group->addAction(action);
        // The colour is captured by value, so each action reports its own colour. m_selection is
        // set before the callback, so the callback already sees the new selection().
        connect(action, &QAction::triggered, this, [this, color] {
            m_selection = color;
            if (m_choose)
                m_choose(color);
        });
    };
    add(std::nullopt, QStringLiteral("Sem cor"),
        QIcon(new NoColorIconEngine(toQColor(tokens.textSecondary))));
    // With kSwatchDiameter 12 every key ends in "-12.0", so each colour is cached once per light
    // or dark swatch value.
    for (LabelColor color : allCases<LabelColor>())
        add(color, name(color), LabelSwatchImage::image(swatch(color, tokens.isDark), kSwatchDiameter));
}

} // namespace ovix
