#pragma once

#include "Blocks/BlockGeometry.h"
#include "Support/DelayedTask.h"
#include "Theme/ThemeTokens.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// The state of the action pill shown over the hovered block. Every setter
// stores an equal value silently, so the overlay can assign all fields on
// each refresh without making the pill repaint.
class BlockPillModel final : public QObject
{
    Q_OBJECT

public:
    enum class Action : std::uint8_t { copyCommand, copyOutput, rerun, toggleCollapse };
    static constexpr std::array<Action, 4> kActions{Action::copyCommand, Action::copyOutput, Action::rerun,
                                                    Action::toggleCollapse};
    // How long the check mark stays after a copy.
    static constexpr std::chrono::seconds kConfirmationTime{1};

    explicit BlockPillModel(QObject *parent = nullptr);

    std::optional<std::uint64_t> blockID() const { return m_blockID; }
    const ThemeTokens &tokens() const { return m_tokens; }
    bool canCopyCommand() const { return m_canCopyCommand; }
    bool canCopyOutput() const { return m_canCopyOutput; }
    bool canRerun() const { return m_canRerun; }
    bool isCollapsed() const { return m_isCollapsed; }
    // The copy whose check mark is showing.
    std::optional<Action> confirmed() const { return m_confirmed; }

    void setBlockID(std::optional<std::uint64_t> id);
    void setTokens(const ThemeTokens &tokens);
    void setCanCopyCommand(bool on);
    void setCanCopyOutput(bool on);
    void setCanRerun(bool on);
    void setCollapsed(bool on);

    // Runs an action on a block; installed by the overlay.
    std::function<void(Action, std::uint64_t)> perform = [](Action, std::uint64_t) {};

    // Called by the pill's buttons: performs the action on the current block
    // and, for a copy, shows the check mark for a second and announces it.
    void trigger(Action action);

signals:
    // Any observed field changed.
    void changed();
    // A text for screen readers ("Comando copiado", "Saída copiada").
    void announced(const QString &text);

private:
    template <class T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    std::optional<std::uint64_t> m_blockID;
    ThemeTokens m_tokens = ThemeTokens::fallback();
    bool m_canCopyCommand = false;
    bool m_canCopyOutput = false;
    bool m_canRerun = false;
    bool m_isCollapsed = false;
    std::optional<Action> m_confirmed;
    DelayedTask m_confirmation{this};
};

// One icon button of the pill.
class PillButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 22;

    explicit PillButton(BlockPillModel::Action action, QWidget *parent = nullptr);

    BlockPillModel::Action action() const { return m_action; }
    // The symbol drawn now: the action's own, or "checkmark" after a copy.
    const QString &symbol() const { return m_symbol; }
    const QString &title() const { return m_title; }
    bool isHovering() const { return m_hovering; }

    void configure(const QString &symbol, const QString &title, bool enabled, const ThemeTokens &tokens);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BlockPillModel::Action m_action;
    QString m_symbol;
    QString m_title;
    ThemeTokens m_tokens = ThemeTokens::fallback();
    bool m_hovering = false;
};

// The capsule of four buttons: copy the command, copy the output, run again,
// hide or show the output.
class BlockPillView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 112;
    static constexpr int kHeight = 26;

    explicit BlockPillView(BlockPillModel *model, QWidget *parent = nullptr);

    PillButton *button(BlockPillModel::Action action) const;
    // The platform offers no "reduce transparency" setting to Qt; the pill
    // asks this one function, so it can be wired to one later.
    static bool reducesTransparency() { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void announce(const QString &text);

    BlockPillModel *m_model;
    std::array<PillButton *, 4> m_buttons{};
};

// The symbol and title of each action, as the pill shows them.
struct PillButtonLook {
    QString symbol;
    QString title;
    bool enabled = false;
    friend bool operator==(const PillButtonLook &, const PillButtonLook &) = default;
};
PillButtonLook pillButtonLook(const BlockPillModel &model, BlockPillModel::Action action);

// Paints one of the pill's symbols ("doc.on.doc", "text.alignleft",
// "arrow.clockwise", "chevron.up", "chevron.down", "checkmark") in `box`.
void paintPillSymbol(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);

// Where the pill goes, in device pixels (y down from the overlay's top).
namespace BlockPillLayout {

// The block whose rows lie at height `atY`; none above or below the visible
// rows, and none while the cell is not measured.
std::optional<BlockSpan> block(int atY, const BlockViewport &viewport, const std::vector<BlockSpan> &spans);
// The pill's rectangle for a block: on its first visible row, 10 points left
// of the text area's right edge, kept inside the viewport's bottom.
PixelRect frame(const BlockSpan &span, const BlockViewport &viewport);

} // namespace BlockPillLayout

} // namespace ovix
