#pragma once

#include "Theme/ThemeTokens.h"
#include "Workspace/LabelColor.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace ovix {

// One round swatch of the row: a colour, or no colour.
class LabelSwatchButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSide = 24;

    LabelSwatchButton(const std::optional<LabelColor> &color, QWidget *parent = nullptr);

    const std::optional<LabelColor> &color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    void setLook(bool chosen, const ThemeTokens &tokens);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<LabelColor> m_color;
    bool m_chosen = false;
    ThemeTokens m_tokens = ThemeTokens::fallback();
};

// The row of colour swatches of the window label editor: no colour first,
// then the nine colours; the chosen one carries a ring (and a check mark on
// a colour). Main thread only.
class LabelColorSwatches final : public QWidget
{
    Q_OBJECT

public:
    using Choose = std::function<void(const std::optional<LabelColor> &)>;

    LabelColorSwatches(const std::optional<LabelColor> &selection, Choose choose, QWidget *parent = nullptr);

    void setSelection(const std::optional<LabelColor> &selection);
    void setTokens(const ThemeTokens &tokens);
    const QList<LabelSwatchButton *> &buttons() const { return m_buttons; }

private:
    void restyle();

    std::optional<LabelColor> m_selection;
    Choose m_choose;
    ThemeTokens m_tokens = ThemeTokens::fallback();
    QList<LabelSwatchButton *> m_buttons;
};

} // namespace ovix
