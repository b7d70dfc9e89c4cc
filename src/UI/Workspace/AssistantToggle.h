#pragma once

#include "UI/Workspace/WorkspaceSymbols.h"

#include <QMetaObject>
#include <QString>

namespace ovix {

class Workspace;

// The toolbar's assistant switch: sparkles that look pressed while the
// window's assistant panel is shown. The checked state follows the
// workspace alone; a click asks the workspace to show or hide the panel and
// lets its rule decide. Screen readers get "ligado" or "desligado" as the
// accessible description. Main thread only.
class AssistantToggle final : public SymbolButton
{
    Q_OBJECT

public:
    static constexpr int kSide = 28;
    static constexpr int kSymbolSide = 16;

    explicit AssistantToggle(Workspace &workspace, QWidget *parent = nullptr);

    // The key of the command as shown ("Ctrl+Shift+J"); empty leaves it out
    // of the tool tip.
    void setShortcutText(const QString &text);

protected:
    // A click does not flip the state by itself: the workspace does.
    void nextCheckState() override {}
    bool event(QEvent *event) override;

private:
    void follow();
    void followScope();
    void restyle();

    Workspace &m_workspace;
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
