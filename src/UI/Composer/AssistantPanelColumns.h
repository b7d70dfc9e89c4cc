#pragma once

#include "UI/Composer/ThemedView.h"

#include <QPointer>

#include <functional>

namespace ovix {

class AssistantPanelSizing;

// The tab's central area: the terminal column and, beside it while the
// assistant is shown, the panel column. The panel docks beside the terminal
// when the tab is wide enough and lies over its trailing edge otherwise, as
// the workspace's panel layout says. The panel is built the first time it
// opens, by `makePanel`; a strip on its leading edge resizes it through the
// workspace's sizing; a line of the theme's separator colour marks that
// edge. Main thread only; the sizing outlives the view.
class AssistantPanelColumns final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kHandleWidth = 6;

    AssistantPanelColumns(QWidget *terminal, AssistantPanelSizing &sizing, QWidget *parent = nullptr);

    // Builds the panel's content; none leaves an empty column.
    std::function<QWidget *(QWidget *parent)> makePanel;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);

    QWidget *terminalColumn() const { return m_terminal; }
    // The panel column, absent until the panel first opened.
    QWidget *panelColumn() const { return m_panel; }
    QWidget *handle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_terminal;
    AssistantPanelSizing &m_sizing;
    QWidget *m_panel = nullptr;
    QWidget *m_handle = nullptr;
    bool m_open = false;
    double m_dragOrigin = 0;
};

} // namespace ovix
