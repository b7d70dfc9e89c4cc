#pragma once

#include "UI/Composer/ThemedView.h"
#include "Workspace/TerminalTab.h"

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace ovix {

class AssistantSymbolView;
class AttachmentStrip;

// A message waiting in the tab's queue: "Na fila", "Enviar agora", the
// remove button, its images and its text. Main thread.
class QueuedMessageRow final : public ThemedView
{
    Q_OBJECT

public:
    QueuedMessageRow(const OutgoingAssistantMessage &message, double fontSize, QWidget *parent = nullptr);

    std::function<void()> remove;
    std::function<void()> sendNow;

    QPushButton *sendNowButton() const { return m_sendNow; }
    QToolButton *removeButton() const { return m_remove; }
    AttachmentStrip *strip() const { return m_strip; }
    QLabel *textLabel() const { return m_text; }

protected:
    void restyle() override;

private:
    AssistantSymbolView *m_clock;
    QLabel *m_title;
    QPushButton *m_sendNow;
    QToolButton *m_remove;
    AttachmentStrip *m_strip = nullptr;
    QLabel *m_text;
};

} // namespace ovix
