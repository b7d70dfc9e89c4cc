/*
 * Builds the widget for one queued assistant message. A header holds a clock symbol, a title, a
 * send-now button and a remove button; an optional attachment strip and the selectable message
 * text follow. Clicks forward to the public sendNow and remove callbacks, which the owner sets
 * after construction, so an unset callback makes a click do nothing. restyle() recolours each
 * themed part from the current tokens.
 */
#include "UI/Assistant/QueuedMessageRow.h"

#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Assistant/AttachmentStrip.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

QueuedMessageRow::QueuedMessageRow(const OutgoingAssistantMessage &message, double fontSize, QWidget *parent)
    : ThemedView(parent), m_clock(new AssistantSymbolView(QStringLiteral("clock"), 12, this)),
      m_title(new QLabel(QStringLiteral("Na fila"), this)),
      m_sendNow(new QPushButton(QStringLiteral("Enviar agora"), this)), m_remove(new QToolButton(this)),
      m_text(new QLabel(this))
{
    // Title and message text together, so a screen reader announces the whole queued message.
    setAccessibleName(QStringLiteral("Na fila: ") + message.text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(m_clock);
    QFont font = TextSize::sized(m_title->font(), 12);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    title->addWidget(m_title);
    header->addLayout(title);
    header->addSpacing(8);
    // The stretch pushes the two buttons to the header's right edge.
    header->addStretch(1);
    m_sendNow->setFlat(true);
    // With autoDefault off, Enter does not press this button.
    m_sendNow->setAutoDefault(false);
    setTextSize(m_sendNow, 12);
    m_sendNow->setToolTip(QStringLiteral("Interrompe o que o Assistente está fazendo e envia esta mensagem · ")
                          + ComposerKeyLabels::submitNow + QStringLiteral(" na barra"));
    connect(m_sendNow, &QPushButton::clicked, this, [this] {
        if (sendNow)
            sendNow();
    });
    header->addWidget(m_sendNow);
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(QStringLiteral("Tira da fila e devolve à barra"));
    m_remove->setAccessibleName(QStringLiteral("Tirar da fila"));
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (remove)
            remove();
    });
    header->addWidget(m_remove);
    layout->addLayout(header);

    // The strip exists only when there are images, so strip() returns null otherwise. It is set
    // without a remove callback, so its chips have no remove buttons.
    if (!message.images.empty()) {
        m_strip = new AttachmentStrip(this);
        m_strip->set(message.images);
        layout->addWidget(m_strip);
    }
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Selectable by mouse and keyboard so the queued text can be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setText(message.text);
    setTextSize(m_text, fontSize);
    layout->addWidget(m_text);
}

void QueuedMessageRow::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    // Bold strokes match the DemiBold title next to the symbol.
    m_clock->set(QStringLiteral("clock"), 12, secondary, true);
    setTextColor(m_title, secondary);
    setTextColor(m_text, secondary);
    setTextColor(m_sendNow, toQColor(theme.accent));
    // The icon is rebuilt from the theme colour because icons keep the colour they were made with.
    m_remove->setIcon(assistantSymbolIcon(QStringLiteral("xmark"), secondary, 12));
}

} // namespace ovix
