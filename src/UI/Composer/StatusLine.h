#pragma once

#include "Models/Profile.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/StatusLineText.h"
#include "UI/Composer/ThemedView.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QPushButton;

namespace ovix {

class ElidedLabel;
class SessionStatusMessage;
class SymbolView;
class TerminalTab;
class Workspace;

// The tab's status line under the terminal: the session's status message
// on the left; pushed to the right the pasted-image notice, the buttons that
// bring an ended session back ("Reconectar", "Reiniciar"), the offer to
// integrate the shell by hand and the profile's name. It follows the tab's
// session; the notice and the offer are the tab view's state, which it sets
// here. Main thread.
class StatusLine final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    StatusLine(Workspace &workspace, TerminalTab &tab, const std::optional<Profile> &profile,
               const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    void setProfile(const std::optional<Profile> &profile);
    void setPasteNotice(const std::optional<QString> &notice);
    void setOffersIntegration(bool offers);

    // What "Integrar shell…" does (the tab's integrateShell: it may ask first).
    std::function<void()> integrateShell;

    SessionStatusMessage *statusMessage() const { return m_message; }
    // The ended-session actions shown now, in order.
    QList<EndedAction> shownEndedActions() const { return m_endedActions; }
    QPushButton *endedButton(EndedAction action) const;
    QPushButton *integrateButton() const { return m_integrate; }
    QLabel *pasteNoticeLabel() const { return m_notice; }
    ElidedLabel *profileLabel() const { return m_profileName; }

protected:
    void restyle() override;

private:
    void refresh();

    Workspace &m_workspace;
    QPointer<TerminalTab> m_tab;
    std::optional<Profile> m_profile;
    ComposerKeyLabels m_keys;
    SessionStatusMessage *m_message;
    SymbolView *m_noticeSymbol;
    QLabel *m_notice;
    std::map<EndedAction, QPushButton *> m_endedButtons;
    QList<EndedAction> m_endedActions;
    QPushButton *m_integrate;
    ElidedLabel *m_profileName;
};

} // namespace ovix
