/*
 * Builds a confirmation dialog that shows the exact command an answer wants to type into the
 * terminal, where it will go and how many characters it has. The command box is read-only and
 * sized from an off-screen text document laid out like it. Both buttons, and Escape through
 * reject, go through finish, which runs the matching callback once and then ends the dialog. A
 * window close request is ignored until finish has begun.
 */
#include "UI/Assistant/AssistantExecutionSheet.h"

#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Composer/ThemedView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ovix {

QString AssistantExecutionSheet::countText(const QString &command)
{
    // Counts Unicode scalars, so a character stored as a surrogate pair counts as one.
    return QStringLiteral("%1 caracteres").arg(textunits::scalarCount(command));
}

AssistantExecutionSheet::AssistantExecutionSheet(QString command, const QString &place, double fontSize,
                                                 std::function<void()> confirm, std::function<void()> cancel,
                                                 QWidget *parent)
    : QDialog(parent), m_confirm(std::move(confirm)), m_cancelAction(std::move(cancel)),
      m_title(new QLabel(QStringLiteral("Executar no terminal?"), this)),
      m_place(new QLabel(QStringLiteral("Este é o texto exato que será enviado, em ") + place + u'.', this)),
      m_command(new QPlainTextEdit(this)), m_count(new QLabel(countText(command), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), this)),
      m_execute(new QPushButton(QStringLiteral("Executar"), this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Executar no terminal?"));
    setFixedWidth(kWidth);
    // Without a parent the fallback tokens apply; the scope installed here lets children read the
    // same theme.
    const ThemeTokens theme = parent ? ThemeScope::tokensFor(parent) : ThemeTokens::fallback();
    ThemeScope::install(this)->setTokens(theme);
    applyThemePalette(this, theme);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QFont headline = TextSize::sized(m_title->font(), 13);
    headline.setWeight(QFont::Bold);
    m_title->setFont(headline);
    layout->addWidget(m_title);
    m_place->setTextFormat(Qt::PlainText);
    m_place->setWordWrap(true);
    setTextSize(m_place, 13);
    setTextColor(m_place, toQColor(theme.textSecondary));
    layout->addWidget(m_place);

    m_command->setReadOnly(true);
    m_command->setPlainText(command);
    m_command->setFrameShape(QFrame::NoFrame);
    m_command->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_command->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_command->document()->setDocumentMargin(12);
    m_command->setAccessibleName(QStringLiteral("Comando a executar"));
    m_command->setAccessibleDescription(command);
    // The command font is never smaller than 12, even when the conversation uses a smaller size.
    QFont fixed = TextSize::monospaced(std::max(fontSize, 12.0));
    m_command->setFont(fixed);
    QPalette palette = m_command->palette();
    palette.setColor(QPalette::Base, toQColor(theme.background));
    palette.setColor(QPalette::Text, toQColor(theme.textPrimary));
    m_command->setPalette(palette);
    // As tall as the wrapped command within the bounds; taller scrolls.
    QTextDocument probe;
    probe.setDefaultFont(fixed);
    probe.setDocumentMargin(12);
    probe.setPlainText(command);
    QTextOption option = probe.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    probe.setDefaultTextOption(option);
    // The width is the dialog width minus the 20-pixel left and right layout margins: 480 - 40 =
    // 440.
    probe.setTextWidth(kWidth - 40);
    const int height = int(std::ceil(probe.size().height()));
    // For example, a probe height of 30 gives 56, and 400 gives 180 with the rest scrolling.
    m_command->setFixedHeight(std::clamp(height, kCommandMinimumHeight, kCommandMaximumHeight));
    layout->addWidget(m_command);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    setTextSize(m_count, 12);
    setTextColor(m_count, toQColor(theme.textSecondary));
    row->addWidget(m_count);
    row->addStretch(1);
    // Neither button is default or auto-default, so Return activates nothing.
    for (QPushButton *button : {m_cancel, m_execute}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_execute, &QPushButton::clicked, this, [this] { finish(true); });
    m_cancel->setFocus();
}

void AssistantExecutionSheet::finish(bool confirmed)
{
    // The flag makes a second press, or Escape after the first, do nothing, so only one callback
    // ever runs.
    if (m_finishing)
        return;
    m_finishing = true;
    const std::function<void()> call = confirmed ? m_confirm : m_cancelAction;
    if (call)
        call();
    done(confirmed ? Accepted : Rejected);
}

void AssistantExecutionSheet::reject()
{
    // Escape: the cancel key is "Cancelar".
    finish(false);
}

void AssistantExecutionSheet::closeEvent(QCloseEvent *event)
{
    // The window manager's close ends nothing: only the buttons do.
    if (!m_finishing)
        event->ignore();
}

void AssistantExecutionSheet::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The command box sits on a rounded background.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_command->palette().color(QPalette::Base));
    // The rectangle reaches one pixel past the frameless box on each side with corner radius 8, in
    // the box's own base color, so it shows as a rounded edge.
    painter.drawRoundedRect(QRectF(m_command->geometry()).adjusted(-1, -1, 1, 1), 8, 8);
}

} // namespace ovix
