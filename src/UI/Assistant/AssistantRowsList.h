#pragma once

// TEMPORARY: the conversation view replaces this list. It shows a tab's
// rows in the assistant panel until then.

#include "Models/ChatMessage.h"
#include "UI/Composer/ThemedView.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ovix {

class AssistantErrorRemedy;
class AssistantExecutionSheet;
class AssistantLoadingLine;
class AssistantMessageRowView;
class AssistantSymbolView;
class TerminalTab;
class Workspace;

// The rows of a tab's conversation: the visible messages with their steps,
// the queued messages, the error with its remedy and the loading line; it
// also asks before running a command from an answer. Main thread.
class AssistantRowsList final : public ThemedView
{
    Q_OBJECT

public:
    // Where a visible message sits and how it is drawn.
    struct Placement {
        std::size_t index = 0; // in the full message list
        bool showsAuthor = false;
        bool isStreaming = false;
        friend bool operator==(const Placement &, const Placement &) = default;
    };
    // The messages of kind text; the author shows where the role changes
    // between visible neighbours; only the last message of the full list
    // streams, and only while loading.
    static std::vector<Placement> placements(const std::vector<ChatMessage> &messages, bool isLoading);

    AssistantRowsList(Workspace &workspace, TerminalTab &tab, QWidget *parent = nullptr);
    ~AssistantRowsList() override;

    std::function<void()> openSettings;

    QList<AssistantMessageRowView *> messageRows() const;
    QList<QWidget *> queuedRows() const { return m_queued; }
    QLabel *errorLabel() const { return m_errorText; }
    AssistantErrorRemedy *remedy() const { return m_remedy; }
    AssistantLoadingLine *loadingLine() const { return m_loading; }
    AssistantExecutionSheet *executionSheet() const { return m_sheet; }

protected:
    void restyle() override;

private:
    void rebuild();
    void followPendingExecution();

    Workspace &m_workspace;
    QPointer<TerminalTab> m_tab;
    QScrollArea *m_scroller;
    QWidget *m_content;
    QVBoxLayout *m_rows;
    QHash<QUuid, AssistantMessageRowView *> m_messageRows;
    QList<QWidget *> m_queued;
    QWidget *m_error;
    AssistantSymbolView *m_errorSymbol;
    QLabel *m_errorText;
    AssistantErrorRemedy *m_remedy;
    AssistantLoadingLine *m_loading;
    QPointer<AssistantExecutionSheet> m_sheet;
    bool m_rebuildQueued = false;
};

} // namespace ovix
