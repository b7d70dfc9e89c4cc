#pragma once

#include "Theme/ThemeApplicable.h"
#include "UI/Blocks/BlockOverlayView.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace ovix {

class TerminalSession;
class ThemeStore;

// Hosts a session's terminal view at fixed insets, with the block overlay
// over the whole area and the theme's background behind both. The session
// owns its view for its whole life; containers come and go (a tab moved to
// another window), so a container holds the view and the session weakly and
// takes the view back wherever it finds it.
class TerminalContainerView final : public QWidget, public ThemeApplicable
{
    Q_OBJECT

public:
    // Registers with `themeStore` (when given), which paints the background at once.
    explicit TerminalContainerView(ThemeStore *themeStore, QWidget *parent = nullptr);
    ~TerminalContainerView() override;

    // A container for `session` on its first showing: hosts the view, shows
    // the blocks and starts the session unless it was started or closed.
    static TerminalContainerView *mount(TerminalSession &session, ThemeStore *themeStore,
                                        QWidget *parent = nullptr);
    // Brings an existing container up to date with `session`; cheap when
    // nothing changed.
    void update(TerminalSession &session);
    // Gives everything up before the container goes.
    void dismantle() { detach(); }

    void attach(QWidget *view);
    void detach();
    void showBlocks(TerminalSession &session);

    QWidget *hostedView() const { return m_hostedView; }
    BlockOverlayView *blockOverlay() const { return m_blockOverlay; }

    // Where the terminal view sits inside `bounds`: 12 px left and right,
    // 8 px at the top and 4 px at the bottom, never negative.
    static QRect insetRect(const QRect &bounds);

    void applyTheme(const Theme &theme, const ThemeTokens &tokens) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideBlocks();
    // The terminal's find bar stays above the overlay: the overlay neither
    // draws nor takes the pointer where the bar is shown.
    void watchFindBar();
    void updateOverlayMask(bool findBarShown);

    ThemeStore *const m_themeStore;
    QPointer<QWidget> m_hostedView;
    QPointer<BlockOverlayView> m_blockOverlay;
    QPointer<TerminalSession> m_blockSession;
    QPointer<QWidget> m_findBar;
};

} // namespace ovix
