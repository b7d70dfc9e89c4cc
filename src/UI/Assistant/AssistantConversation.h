#pragma once

#include "Account/AccountSignInRequest.h"
#include "Models/AssistantConfiguration.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantConversationActions.h"
#include "UI/Assistant/AssistantConversationRows.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ThemedView.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace ovix {

class AccountStore;
class AssistantAccentLine;
class AssistantController;
class AssistantConversationEmptyState;
class AssistantConversationHeader;
class AssistantConversationList;
class AssistantErrorRemedy;
class AssistantLoadingLine;
class AssistantSymbolView;

// The content of a tab's assistant panel: the header with the provider in
// use and the agent switch, the empty state or the list of messages and
// queued messages, then the error with its remedy, the controller's note
// and the loading line. It also asks before clearing and presents the sheets
// for a suggested command and for signing in.
//
// It reads the tab's controller and acts only through the tab's actions, the
// panel's two callbacks, `AssistantController::clear` and clearing the
// controller's error after a sign-in. Main thread; the controller outlives it.
class AssistantConversation final : public ThemedView
{
    Q_OBJECT

public:
    // What the panel hands in on every render.
    struct Inputs {
        AssistantConfiguration configuration{AssistantProvider::chatGPT, {}};
        QString ovixAIEffort; // raw values of the preferences
        QString style;
        double fontSize = 13;
        AssistantConversationActions actions;
        bool isDestination = false;
    };

    // `close` may be empty: then no close button shows.
    AssistantConversation(AssistantController &controller, const Inputs &inputs, const ComposerKeyLabels &keys,
                          std::function<void()> openSettings, std::function<void()> close = {},
                          QWidget *parent = nullptr);
    ~AssistantConversation() override;

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // The account the sign-in sheet uses; the application's unless a test
    // gives another.
    void setAccountStore(AccountStore &account) { m_account = &account; }

    // The clearing question, built but not shown: Return answers "Cancelar".
    static QMessageBox *clearConfirmation(QWidget *parent);

    AssistantConversationHeader *header() const { return m_header; }
    AssistantAccentLine *accentLine() const { return m_line; }
    AssistantConversationEmptyState *emptyState() const { return m_empty; }
    QScrollArea *emptyStateScroll() const { return m_emptyScroll; }
    AssistantConversationList *list() const { return m_list; }
    bool showsList() const;
    QWidget *errorLine() const { return m_errorLine; }
    QLabel *errorLabel() const { return m_errorText; }
    AssistantErrorRemedy *errorRemedy() const { return m_remedy; }
    AssistantLoadingLine *loadingLine() const { return m_loading; }
    AssistantExecutionSheet *executionSheet() const { return m_executionSheet; }
    QWidget *noteLine() const { return m_noteLine; }
    QLabel *noteLabel() const { return m_noteText; }
    QMessageBox *clearQuestion() const { return m_clearQuestion; }
    AccountSignInSheet *signInSheet() const { return m_signInSheet; }
    const std::optional<AccountSignInRequest> &signInRequest() const { return m_signIn; }

    // Asks to sign in for `request` (the agent switch, an error's remedy).
    void requestSignIn(const AccountSignInRequest &request);

protected:
    void restyle() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    // Keeps the empty state at least as tall as its content at the width
    // shown, so a short panel scrolls it rather than squeezing it.
    void fitEmptyState();
    void render();
    void renderList();
    void renderError();
    void renderExecution();
    void pressAgent();
    void askToClear();

    AssistantController &m_controller;
    Inputs m_inputs;
    ComposerKeyLabels m_keys;
    std::function<void()> m_openSettings;
    std::function<void()> m_close;
    AccountStore *m_account = nullptr;

    // The rows' inputs of the last render, kept for their storage.
    std::vector<MessageRowInputs> m_messageRows;
    std::vector<QueuedRowInputs> m_queuedRows;
    std::size_t m_messageCount = 0;
    std::size_t m_queuedCount = 0;
    std::optional<QString> m_announcedError;
    std::optional<AccountSignInRequest> m_signIn;

    AssistantConversationHeader *m_header = nullptr;
    AssistantAccentLine *m_line = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_emptyScroll = nullptr;
    AssistantConversationEmptyState *m_empty = nullptr;
    AssistantConversationList *m_list = nullptr;
    QWidget *m_errorLine = nullptr;
    AssistantSymbolView *m_errorSymbol = nullptr;
    QLabel *m_errorText = nullptr;
    AssistantErrorRemedy *m_remedy = nullptr;
    QWidget *m_noteLine = nullptr;
    AssistantSymbolView *m_noteSymbol = nullptr;
    QLabel *m_noteText = nullptr;
    QWidget *m_loadingBox = nullptr;
    AssistantLoadingLine *m_loading = nullptr;
    QPointer<AssistantExecutionSheet> m_executionSheet;
    QPointer<QMessageBox> m_clearQuestion;
    QPointer<AccountSignInSheet> m_signInSheet;
};

} // namespace ovix
