#pragma once

#include "UI/Composer/ThemedView.h"

namespace ovix {

class RemoteUnavailableView;

// What the explorer column shows for a remote shell it cannot follow: one
// reached without an ssh typed in the tab (a nested login, a program that
// opened a shell elsewhere). It fills the column on the theme's chrome.
class UntrackedRemoteExplorerView final : public ThemedView
{
    Q_OBJECT

public:
    explicit UntrackedRemoteExplorerView(QWidget *parent = nullptr);

    RemoteUnavailableView *notice() const { return m_notice; }

protected:
    void restyle() override;

private:
    RemoteUnavailableView *m_notice;
};

} // namespace ovix
