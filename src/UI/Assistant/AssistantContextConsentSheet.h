#pragma once

#include "Assistant/AssistantContextMode.h"
#include "Models/AssistantProvider.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace ovix {

class TerminalTab;
class Workspace;

// Asks once, before the first assistant message that would carry terminal
// text, whether that text may leave the computer, and names where it goes.
// A window-modal sheet that only calls the chosen action's callback; it
// never closes itself (its owner closes it when the tab's flag clears);
// Escape and the window's own close are "Cancelar", Return does nothing.
// Main thread.
class AssistantContextConsentSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 480;

    AssistantContextConsentSheet(AssistantContextMode mode, bool redactsSecrets, AssistantProvider provider,
                                 QWidget *parent = nullptr);

    std::function<void()> send;
    std::function<void()> sendWithoutContext;
    std::function<void()> openSettings;
    std::function<void()> cancel;

    QLabel *titleLabel() const { return m_title; }
    QLabel *explanationLabel() const { return m_explanation; }
    // The four rows' texts, in order.
    const QList<QLabel *> &rowLabels() const { return m_rows; }
    QPushButton *settingsLink() const { return m_settings; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *withoutContextButton() const { return m_withoutContext; }
    QPushButton *sendButton() const { return m_send; }

    // Closes the sheet for good: the one way it goes away.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;
    void accept() override {}

private:
    QLabel *m_title;
    QLabel *m_explanation;
    QList<QLabel *> m_rows;
    QPushButton *m_settings;
    QPushButton *m_cancel;
    QPushButton *m_withoutContext;
    QPushButton *m_send;
    bool m_dismissed = false;
};

// Shows the sheet over `parent` for `tab` while its consent flag holds, and
// closes it when the flag clears. "Abrir Ajustes do Assistente" asks for
// the assistant pane, then calls `openSettings`. Returns the sheet.
AssistantContextConsentSheet *presentContextConsent(Workspace &workspace, TerminalTab &tab, QWidget *parent,
                                                     std::function<void()> openSettings);

} // namespace ovix
