/*
 * Builds the conversation row for one AgentStep. A header holds a terminal symbol, the elided
 * first command line, an extra-lines count and a status, and below it may sit a failure message
 * and a disclosure that reveals the full command and the output. Open rows are remembered in a
 * process-wide set keyed by step id, so a row rebuilt from a fresh step opens as the user left it.
 * layoutDetails recreates the detail boxes on every toggle, and restyle then recolours every part
 * from the current theme tokens. DisclosureButton draws a chevron that turns between 0 and 90
 * degrees beside its text.
 */
#include "UI/Assistant/AgentStepRow.h"

#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ovix {

namespace {

// The steps whose details the user left open, by id: a rebuilt row opens
// the same way.
QSet<QString> &openSteps()
{
    // A function-local static holds one set shared by all rows. Entries are removed only when a
    // row is closed.
    static QSet<QString> open;
    return open;
}

Motion::Curve disclosureCurve()
{
    // The chevron turn and the box fade share this curve, so they run together. A duration of zero
    // or less makes both change at once.
    return Motion::springOrEaseOut(0.2, 1.0);
}

QFont monospaced(double fontSize)
{
    // One point below the row's font size, with a floor of 11: 13 gives 12, and 11.5 gives 11.
    QFont font = TextSize::monospaced(std::max(fontSize - 1, 11.0));
    return font;
}

void fadeIn(QWidget *widget)
{
    const Motion::Curve curve = disclosureCurve();
    if (curve.durationMs <= 0)
        return;
    // Opacity starts at zero. The animation is parented to the widget, and it deletes itself when
    // stopped.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    // Removing the effect at the end lets the widget paint without it from then on.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

bool AgentStepRow::showsWhole(const QString &text)
{
    // Both limits must hold: fewer UTF-8 bytes than kWholeBoxBytes, and at most kWholeBoxLines
    // lines. Any other text goes into a fixed-height scroller in makeBox.
    return textunits::utf8Size(text) < kWholeBoxBytes && text.count(u'\n') + 1 <= kWholeBoxLines;
}

AgentStepRow::Status AgentStepRow::status(const AgentStep::State &state)
{
    using Kind = AgentStep::State::Kind;
    switch (state.kind) {
    case Kind::finished:
        // Exit code 0 reads as secondary text, and any other code as danger.
        return {QStringLiteral("código %1").arg(state.exitCode),
                state.exitCode == 0 ? Status::Role::textSecondary : Status::Role::danger};
    // Failed steps carry no status text. The header shows a warning symbol instead, and the
    // message appears below.
    case Kind::failed: return {QString(), Status::Role::warning};
    case Kind::running: return {QStringLiteral("rodando"), Status::Role::textSecondary};
    case Kind::waiting: return {QStringLiteral("aguardando"), Status::Role::textSecondary};
    case Kind::stillRunning: return {QStringLiteral("ainda rodando"), Status::Role::warning};
    case Kind::interruptedRunning: return {QStringLiteral("interrompido, ainda rodando"), Status::Role::warning};
    case Kind::interruptedEnded: return {QStringLiteral("interrompido, terminou depois"), Status::Role::textSecondary};
    }
    return {};
}

// m_open is read from the shared set before anything is built, so the constructor can lay out
// details the user had opened.
AgentStepRow::AgentStepRow(const AgentStep &step, double fontSize, QWidget *parent)
    : ThemedView(parent), m_step(step), m_fontSize(fontSize), m_open(openSteps().contains(step.id)),
      m_header(new QWidget(this)), m_symbol(new AssistantSymbolView(QStringLiteral("terminal"), 12, m_header)),
      m_firstLine(new ElidedLabel(Qt::ElideRight, m_header))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);

    m_header->setAccessibleName(step.accessibilityText());
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_symbol->setFrameWidth(16);
    header->addWidget(m_symbol);
    m_firstLine->setFont(monospaced(fontSize));
    // The label shows only the first line, elided at the right, and the tooltip holds the whole
    // command.
    static_cast<ElidedLabel *>(m_firstLine)->setFullText(step.firstLine());
    m_firstLine->setToolTip(step.command);
    m_firstLine->setMinimumWidth(0);
    // An Ignored horizontal policy and a zero minimum let the header squeeze the label instead of
    // widening to the full line.
    m_firstLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_firstLine, 1);
    if (step.lineCount() >= 2) {
        m_extra = new QLabel(step.extraLinesText(), m_header);
        setTextSize(m_extra, 12);
        m_extra->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        header->addWidget(m_extra);
    }
    header->addSpacing(8);
    const Status shown = status(step.state);
    // A failed step gets the warning symbol instead of a status label, so m_status stays null for
    // it.
    if (step.state.kind == AgentStep::State::Kind::failed) {
        m_failedSymbol = new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), 12, m_header);
        header->addWidget(m_failedSymbol);
    } else {
        if (step.state.kind == AgentStep::State::Kind::running) {
            m_spinner = new AssistantSpinner(10, m_header);
            header->addWidget(m_spinner);
            // The negative spacing takes 4 px off the header's 8 px gap, pulling the status text
            // closer to the spinner.
            header->addSpacing(-4);
        }
        m_status = new QLabel(shown.text, m_header);
        setTextSize(m_status, 12);
        m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        header->addWidget(m_status);
    }
    layout->addWidget(m_header);

    auto *under = new QVBoxLayout;
    // The 16 px symbol frame plus 8 px of spacing is 24, so the details start under the first
    // line's text.
    under->setContentsMargins(24, 0, 0, 0);
    under->setSpacing(4);
    if (step.state.kind == AgentStep::State::Kind::failed) {
        m_failure = new QLabel(step.state.message, this);
        m_failure->setTextFormat(Qt::PlainText);
        m_failure->setWordWrap(true);
        m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextSize(m_failure, 12);
        under->addWidget(m_failure);
    }
    // A disclosure appears only when there is more than the header shows: an output, or a command
    // of two or more lines.
    if (step.output || step.lineCount() > 1) {
        m_details = new QWidget(this);
        auto *details = new QVBoxLayout(m_details);
        details->setContentsMargins(0, 0, 0, 0);
        details->setSpacing(4);
        m_disclosure = new DisclosureButton(step.output ? QStringLiteral("ver saída") : QStringLiteral("ver comando"),
                                            m_details);
        m_disclosure->setAccessibleName(step.output ? QStringLiteral("Ver saída de ") + step.summary()
                                                    : QStringLiteral("Ver comando ") + step.summary());
        connect(m_disclosure, &DisclosureButton::clicked, this, [this] { setShowsDetails(!m_open); });
        details->addWidget(m_disclosure, 0, Qt::AlignLeft);
        under->addWidget(m_details);
    }
    layout->addLayout(under);
    if (m_disclosure) {
        // No animation here, so an already-open rebuilt row shows its chevron at 90 degrees at
        // once. layoutDetails then builds the boxes.
        m_disclosure->setExpanded(m_open, false);
        layoutDetails();
    }
}

void AgentStepRow::setShowsDetails(bool open)
{
    // Does nothing for rows without a disclosure or for a repeated value.
    if (!m_disclosure || open == m_open)
        return;
    m_open = open;
    if (open)
        openSteps().insert(m_step.id);
    else
        openSteps().remove(m_step.id);
    m_disclosure->setExpanded(open, true);
    layoutDetails();
    if (open) {
        // Fading runs only on opening, on the freshly built boxes.
        for (QWidget *box : {m_commandBox, m_outputBox})
            if (box)
                fadeIn(box);
    }
}

void AgentStepRow::layoutDetails()
{
    m_disclosure->setAccessibleDescription(m_open ? QStringLiteral("aberta") : QStringLiteral("fechada"));
    // The old boxes are deleted on every call, so toggling never stacks duplicates, and
    // std::exchange leaves the members null while closed.
    delete std::exchange(m_commandBox, nullptr);
    delete std::exchange(m_outputBox, nullptr);
    if (!m_open) {
        restyle();
        return;
    }
    // A command box appears only for two or more lines, since a single line already shows in the
    // header.
    const bool command = m_step.lineCount() >= 2;
    const bool output = m_step.output.has_value();
    auto *details = static_cast<QVBoxLayout *>(m_details->layout());
    if (command) {
        // Titles are given only when both boxes show, to tell them apart.
        m_commandBox = makeBox(m_step.command, output ? QStringLiteral("comando") : QString(),
                               QStringLiteral("Comando completo"));
        details->addWidget(m_commandBox);
    }
    if (output) {
        // An empty output string shows a placeholder instead of an empty box.
        m_outputBox = makeBox(m_step.output->isEmpty() ? QStringLiteral("(sem saída)") : *m_step.output,
                              command ? QStringLiteral("saída") : QString(),
                              QStringLiteral("Saída de ") + m_step.summary());
        details->addWidget(m_outputBox);
    }
    // restyle runs after the rebuild, so the new box labels and surfaces get theme colours.
    restyle();
}

QWidget *AgentStepRow::makeBox(const QString &text, const QString &title, const QString &accessibleName)
{
    auto *box = new QWidget(m_details);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!title.isEmpty()) {
        auto *label = new QLabel(title, box);
        label->setObjectName(QStringLiteral("boxTitle"));
        setTextSize(label, 12);
        layout->addWidget(label);
    }
    // Created without a parent. It is then placed under the surface or handed to the scroll area,
    // which reparents it.
    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("boxText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setFont(monospaced(m_fontSize));
    body->setMargin(8);
    body->setAccessibleName(accessibleName);
    // The surface behind the text: a rounded frame drawn by a plain widget.
    class Surface final : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        // Fills a rounded rectangle of radius 4 with the palette's Window colour, which restyle
        // sets to the theme's surface colour.
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            painter.fillPath(path, palette().color(QPalette::Window));
        }
    };
    auto *surface = new Surface(box);
    surface->setObjectName(QStringLiteral("boxSurface"));
    auto *inner = new QVBoxLayout(surface);
    inner->setContentsMargins(0, 0, 0, 0);
    // Short text sits directly on the surface, and longer text scrolls inside a box of fixed
    // height.
    if (showsWhole(text)) {
        body->setParent(surface);
        inner->addWidget(body);
    } else {
        auto *scroller = new QScrollArea(surface);
        scroller->setObjectName(QStringLiteral("boxScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The vertical bar is always on and there is no horizontal bar, so long lines wrap and the
        // bar's width never shifts the text.
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setWidget(body);
        body->setAutoFillBackground(false);
        // The fixed height keeps long output from growing the row.
        scroller->setFixedHeight(kScrollingBoxHeight);
        inner->addWidget(scroller);
    }
    layout->addWidget(surface);
    return box;
}

void AgentStepRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The row's own background is a rounded rectangle of radius 8 in the theme's background
    // colour.
    painter.fillPath(path, toQColor(tokens().background));
}

void AgentStepRow::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    // Each part is set again with the current tokens, so a theme change reaches widgets that were
    // built earlier.
    m_symbol->set(QStringLiteral("terminal"), 12, secondary);
    setTextColor(m_firstLine, toQColor(theme.textPrimary));
    if (m_extra)
        setTextColor(m_extra, secondary);
    if (m_failedSymbol)
        m_failedSymbol->set(QStringLiteral("exclamationmark.triangle"), 12, toQColor(theme.warning));
    if (m_spinner)
        m_spinner->setColor(secondary);
    if (m_status) {
        const Status shown = status(m_step.state);
        // Maps the status role to a theme colour, with textSecondary as the fallback.
        const ThemeColor color = shown.role == Status::Role::danger    ? theme.danger
                                 : shown.role == Status::Role::warning ? theme.warning
                                                                       : theme.textSecondary;
        setTextColor(m_status, toQColor(color));
    }
    if (m_failure)
        setTextColor(m_failure, secondary);
    if (m_disclosure)
        m_disclosure->setColor(secondary);
    // The box parts are found by object name, because layoutDetails recreates them and no member
    // keeps their labels or surfaces.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("boxTitle")))
        setTextColor(label, secondary);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("boxText")))
        setTextColor(label, toQColor(theme.textPrimary));
    for (QWidget *surface : findChildren<QWidget *>(QStringLiteral("boxSurface"))) {
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, toQColor(theme.surface));
        surface->setPalette(palette);
    }
    update();
}

DisclosureButton::DisclosureButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_turn(new QVariantAnimation(this))
{
    setText(text);
    setTextSize(this, 12);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Each animation value becomes the chevron angle and triggers a repaint.
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void DisclosureButton::setExpanded(bool expanded, bool animated)
{
    m_expanded = expanded;
    // 90 degrees turns the right-pointing chevron downward when open.
    const qreal target = expanded ? 90 : 0;
    m_turn->stop();
    const Motion::Curve curve = disclosureCurve();
    if (!animated || curve.durationMs <= 0) {
        m_angle = target;
        update();
        return;
    }
    // Starting from the current angle lets a toggle during a turn reverse smoothly instead of
    // jumping.
    m_turn->setStartValue(m_angle);
    m_turn->setEndValue(target);
    m_turn->setDuration(curve.durationMs);
    m_turn->setEasingCurve(curve.easing);
    m_turn->start();
}

void DisclosureButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is 12 for the chevron, a 4 px gap, the text advance and 2 spare. Height is the larger
    // of the line height and 12, plus 2. The 12 + 4 matches the text's x offset of 16 in
    // paintEvent.
    return QSize(12 + 4 + metrics.horizontalAdvance(text()) + 2, std::max(metrics.height(), 12) + 2);
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 10 by 10 chevron sits at the left, centred vertically. Translating to its centre and back
    // makes the rotation turn it in place.
    const QRectF icon(0, (height() - 10) / 2.0, 10, 10);
    painter.save();
    painter.translate(icon.center());
    painter.rotate(m_angle);
    painter.translate(-icon.center());
    paintAssistantSymbol(painter, QStringLiteral("chevron.right"), icon, m_color);
    painter.restore();
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // A dotted focus rectangle is drawn half a pixel inside the bounds, so the one-pixel stroke
    // stays within the widget.
    if (hasFocus()) {
        QPen pen(m_color);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace ovix
