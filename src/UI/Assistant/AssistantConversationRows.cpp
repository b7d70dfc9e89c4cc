#include "UI/Assistant/AssistantConversationRows.h"

#include "UI/Composer/ThemedView.h"

#include <QLabel>

namespace ovix {

namespace {

QLabel *plainRow(QWidget *current, const QString &text, double fontSize, QWidget *parent)
{
    auto *label = qobject_cast<QLabel *>(current);
    if (!label) {
        label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    label->setText(text);
    setPointSize(label, fontSize);
    return label;
}

} // namespace

QWidget *messageRow(QWidget *current, const MessageRowInputs &inputs, const MessageRowCallbacks &, QWidget *parent)
{
    const QString author = inputs.message.role == ChatMessage::Role::user ? QStringLiteral("Você")
                                                                          : QStringLiteral("Assistente");
    return plainRow(current, inputs.showsAuthor ? author + QLatin1Char('\n') + inputs.message.text : inputs.message.text,
                    inputs.fontSize, parent);
}

QWidget *queuedRow(QWidget *current, const QueuedRowInputs &inputs, const QueuedRowCallbacks &, QWidget *parent)
{
    return plainRow(current, inputs.message.text, inputs.fontSize, parent);
}

} // namespace ovix
