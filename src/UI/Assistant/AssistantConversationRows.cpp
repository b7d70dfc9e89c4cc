/*
 * Turns a row's inputs into a widget for the conversation list, with the row's callbacks copied
 * onto the widget. A message row reuses the current view where one is given; a queued row is
 * always new.
 */
#include "UI/Assistant/AssistantConversationRows.h"

#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/QueuedMessageRow.h"

namespace ovix {

QWidget *messageRow(QWidget *current, const MessageRowInputs &inputs, const MessageRowCallbacks &callbacks,
                    QWidget *parent)
{
    // A message row takes new inputs in place and rebuilds itself only when
    // they differ.
    auto *view = qobject_cast<AssistantMessageRowView *>(current);
    // A current widget of another kind, or none, gets a fresh view; the caller then deletes the
    // old one.
    if (!view)
        view = new AssistantMessageRowView(parent);
    AssistantMessageRow row;
    row.message = inputs.message;
    row.fontSize = inputs.fontSize;
    row.showsAuthor = inputs.showsAuthor;
    row.isStreaming = inputs.isStreaming;
    row.steps = inputs.steps;
    row.canInsert = inputs.canInsert;
    row.canExecute = inputs.canExecute;
    row.offersExecute = inputs.offersExecute;
    row.textEpoch = inputs.textEpoch;
    row.insert = callbacks.insert;
    row.requestExecute = callbacks.requestExecute;
    view->setRow(std::move(row));
    return view;
}

QWidget *queuedRow(QWidget *, const QueuedRowInputs &inputs, const QueuedRowCallbacks &callbacks, QWidget *parent)
{
    // The current row is never reused here, so each call returns a new widget.
    auto *row = new QueuedMessageRow(inputs.message, inputs.fontSize, parent);
    row->remove = callbacks.remove;
    row->sendNow = callbacks.sendNow;
    return row;
}

} // namespace ovix
