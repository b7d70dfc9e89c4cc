#pragma once

#include "Models/ChatMessage.h"
#include "UI/Assistant/AgentStep.h"
#include "UI/Composer/ThemedView.h"

#include <QTextBrowser>

#include <functional>
#include <vector>

class QAction;
class QPushButton;
class QVBoxLayout;

namespace ovix {

// What one row of the conversation shows. Rows are equal when everything
// drawn is equal: the callbacks take no part, so fresh callbacks alone never
// rebuild a row.
struct AssistantMessageRow {
    ChatMessage message;
    double fontSize = 13;
    bool showsAuthor = false;
    bool isStreaming = false;
    std::vector<AgentStep> steps;
    bool canInsert = false;
    bool canExecute = false;
    bool offersExecute = true;
    std::function<void(const QString &)> insert;
    std::function<void(const QString &)> requestExecute;

    friend bool operator==(const AssistantMessageRow &a, const AssistantMessageRow &b)
    {
        return a.message == b.message && a.fontSize == b.fontSize && a.showsAuthor == b.showsAuthor
            && a.isStreaming == b.isStreaming && a.steps == b.steps && a.canInsert == b.canInsert
            && a.canExecute == b.canExecute && a.offersExecute == b.offersExecute;
    }
};

// One message of the conversation: author line, images, the body (the
// user's text, or an answer's prose and code cards), the agent's steps and
// "Copiar resposta". Its "Copiar" action (the context menu, for keyboards
// and screen readers) copies an answer's raw text at any time. Main thread.
class AssistantMessageRowView final : public ThemedView
{
    Q_OBJECT

public:
    explicit AssistantMessageRowView(QWidget *parent = nullptr);

    // Rebuilds only when `row` differs from the one shown; the callbacks are
    // taken either way.
    void setRow(AssistantMessageRow row);
    const AssistantMessageRow &row() const { return m_row; }
    // How many times the content was built, for tests.
    int buildCount() const { return m_builds; }

    QAction *copyAction() const { return m_copyAction; }
    QPushButton *copyAnswerButton() const { return m_copyAnswer; }

protected:
    void restyle() override;

private:
    void rebuild();
    void copyAnswer() const;

    AssistantMessageRow m_row;
    bool m_built = false;
    int m_builds = 0;
    QVBoxLayout *m_layout;
    QAction *m_copyAction;
    QPushButton *m_copyAnswer = nullptr;
};

// Answer prose as styled, selectable text as tall as it wraps; only web
// links open, checked again at the click.
class ProseView final : public QTextBrowser
{
    Q_OBJECT

public:
    ProseView(const QString &prose, double fontSize, const QColor &textColor, const QColor &linkColor,
              QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
};

} // namespace ovix
