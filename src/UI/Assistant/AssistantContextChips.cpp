/*
 * Shows the row of context chips for one terminal tab and keeps it in step with the workspace.
 * Tab, session and preference signals re-run evaluate, which asks the workspace for the chips and
 * a row key. A changed key bumps a generation, drops the stored preview build and closes any
 * popover. syncChips then removes, adds, reorders and redisplays chip views, fading them when
 * motion is allowed. A click on a chip starts an asynchronous context build, which is accepted
 * only if the request counter, key and generation still match; the result is then stored and shown
 * in a popover. Remove and add-screen only edit the tab's context draft.
 */
#include "UI/Assistant/AssistantContextChips.h"

#include "Assistant/AssistantPreferences.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantContextChipView.h"
#include "UI/Assistant/AssistantContextPreview.h"
#include "UI/Assistant/AssistantContextTexts.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>

#include <utility>

namespace ovix {

namespace {

// Fade length for chips that appear or leave when the row key changes.
constexpr double kKeyChangeSeconds = 0.15;

// A plain mouse wheel scrolls the row sideways.
class SidewaysWheel final : public QObject
{
public:
    explicit SidewaysWheel(QScrollArea *area) : QObject(area), m_area(area) {}

protected:
    // The horizontal delta is used when present, else the vertical one, at half strength with the
    // sign flipped. One wheel notch down (y −120) moves the bar by +60, to the right. Returning
    // true keeps the wheel from reaching the viewport.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = m_area->horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        return true;
    }

private:
    QScrollArea *m_area;
};

// The opacity effect is owned by the widget and the animation by the effect. At the end the widget
// is either deleted or loses the effect, so it paints normally again.
void fade(QWidget *widget, qreal from, qreal to, bool deleteAfter)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    const Motion::Curve curve = Motion::easeOut(kKeyChangeSeconds);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The widget is the connection's context, so the lambda never runs after the widget is gone.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, deleteAfter] {
        if (deleteAfter)
            widget->deleteLater();
        else
            widget->setGraphicsEffect(nullptr);
    });
    animation->start();
}

} // namespace

AssistantContextChips::AssistantContextChips(Workspace &workspace, TerminalTab &tab, QWidget *parent)
    : ThemedView(parent), m_workspace(&workspace), m_tab(&tab)
{
    setAccessibleName(QStringLiteral("Contexto enviado com a mensagem"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden; the row scrolls only through SidewaysWheel.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The filter sits on the viewport because wheel events are delivered there. The scroll area
    // owns it.
    m_scroll->viewport()->installEventFilter(new SidewaysWheel(m_scroll));
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 1, 0, 1);
    m_row->setSpacing(6);

    // The add-screen button is built like a chip face. The object names let restyle find its
    // symbol and label later.
    auto *addScreen = new AssistantContentButton(content);
    addScreen->setFixedHeight(26);
    auto *face = new QHBoxLayout(addScreen);
    face->setContentsMargins(8, 0, 8, 0);
    face->setSpacing(4);
    auto *plus = new AssistantSymbolView(QStringLiteral("plus"), 11, addScreen);
    plus->setObjectName(QStringLiteral("addScreenSymbol"));
    face->addWidget(plus, 0, Qt::AlignVCenter);
    auto *title = new QLabel(QStringLiteral("tudo visível"), addScreen);
    title->setObjectName(QStringLiteral("addScreenTitle"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextSize(title, 12);
    face->addWidget(title, 0, Qt::AlignVCenter);
    addScreen->setToolTip(QStringLiteral("Inclui o texto que está na tela do terminal, só nesta mensagem"));
    addScreen->setAccessibleName(QStringLiteral("Incluir tudo que está visível"));
    connect(addScreen, &QAbstractButton::clicked, this, &AssistantContextChips::addScreen);
    m_addScreen = addScreen;
    m_row->addWidget(addScreen, 0, Qt::AlignVCenter);
    // The stretch keeps everything packed to the left. syncChips inserts chips by index before the
    // add-screen button and the stretch.
    m_row->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    TerminalSession &session = tab.session();
    // The draft, each listed session change and the context mode all re-run evaluate.
    connect(&tab, &TerminalTab::contextDraftChanged, this, &AssistantContextChips::evaluate);
    for (auto signal : {&TerminalSession::blocksRevisionChanged, &TerminalSession::hasSelectionChanged,
                        &TerminalSession::hostChanged, &TerminalSession::workingDirectoryChanged,
                        &TerminalSession::alternateScreenActiveChanged, &TerminalSession::blocksEnabledChanged})
        connect(&session, signal, this, &AssistantContextChips::evaluate);
    if (AssistantPreferences *preferences = workspace.assistantPreferences) {
        connect(preferences, &AssistantPreferences::contextModeChanged, this, &AssistantContextChips::evaluate);
        // The redaction setting only updates an open popover; it does not re-evaluate the row.
        connect(preferences, &AssistantPreferences::redactSecretsChanged, this, [this, preferences] {
            if (m_popover)
                m_popover->setSecretsHidden(preferences->redactSecrets());
        });
    }
    // The first evaluate fills the row at once. Since m_evaluated is still false, it never counts
    // as a key change and nothing fades.
    evaluate();
}

AssistantContextChips::~AssistantContextChips()
{
    // The callback is cleared first, so deleting the popover cannot run it against a row being
    // destroyed.
    if (m_popover) {
        m_popover->closed = nullptr;
        delete m_popover.data();
    }
    // Stops the session following the selection if the row was still shown.
    follow(false);
}

AssistantContextChipView *AssistantContextChips::chipView(AssistantContextKind kind) const
{
    return m_views.value(kind, nullptr);
}

AssistantContextPreview *AssistantContextChips::popover() const
{
    return m_popover.data();
}

bool AssistantContextChips::isAnimating() const
{
    // Finds fades still running: their animations hang under the chip views, which are descendants
    // of this row, and findChildren searches recursively.
    const QList<QPropertyAnimation *> animations = findChildren<QPropertyAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(),
                       [](const QPropertyAnimation *animation) { return animation->state() == QAbstractAnimation::Running; });
}

void AssistantContextChips::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    // Only shows and hides caused by the application, not by the window system, turn selection
    // following on or off.
    if (!event->spontaneous())
        follow(true);
}

void AssistantContextChips::hideEvent(QHideEvent *event)
{
    ThemedView::hideEvent(event);
    if (!event->spontaneous())
        follow(false);
}

void AssistantContextChips::follow(bool on)
{
    // The selection chip follows the terminal only while the row is seen.
    if (m_following == on || !m_tab)
        return;
    m_following = on;
    m_tab->session().followSelection(on);
}

void AssistantContextChips::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    if (auto *plus = m_addScreen->findChild<AssistantSymbolView *>(QStringLiteral("addScreenSymbol")))
        plus->set(QStringLiteral("plus"), 11, secondary);
    if (auto *title = m_addScreen->findChild<QLabel *>(QStringLiteral("addScreenTitle")))
        setTextColor(title, secondary);
    // Redisplays every chip with the new tokens, without fading.
    syncChips(false);
}

void AssistantContextChips::evaluate()
{
    if (!m_workspace || !m_tab)
        return;
    std::vector<AssistantContextChip> chips = m_workspace->assistantContextChips(*m_tab);
    const QString key = AssistantContextTexts::rowKey(chips, m_tab->session().blocksRevision());
    // The very first evaluation never counts as a change.
    const bool keyChanged = m_evaluated && key != m_key;
    m_evaluated = true;
    m_chips = std::move(chips);
    m_offer = m_workspace->offersVisibleContext(*m_tab);
    m_key = key;
    if (keyChanged) {
        // What a preview showed may no longer be what goes.
        ++m_generation;
        m_read.reset();
        setPreviewing(std::nullopt);
    }
    // Chips fade only when the key changed and reduced motion is off.
    syncChips(keyChanged && !Motion::reduceMotion());
}

void AssistantContextChips::syncChips(bool animate)
{
    if (!m_row)
        return;
    const ThemeTokens theme = tokens();
    // First pass: a view whose kind left m_chips is dropped from the map and disabled at once, so
    // a fading view cannot be clicked.
    for (auto it = m_views.begin(); it != m_views.end();) {
        const AssistantContextKind kind = it.key();
        const bool stays = std::any_of(m_chips.cbegin(), m_chips.cend(),
                                       [kind](const AssistantContextChip &chip) { return chip.kind == kind; });
        if (stays) {
            ++it;
            continue;
        }
        AssistantContextChipView *view = it.value();
        it = m_views.erase(it);
        view->setEnabled(false);
        if (animate)
            fade(view, 1, 0, true);
        else
            delete view;
    }
    QWidget *content = m_scroll->widget();
    QWidget *previous = nullptr;
    // Second pass: each chip goes right after the previous one, so the row order follows m_chips.
    // The add-screen button and the stretch end up after the chips. With chips [a, b], a new a is
    // inserted at 0 and b stays at 1.
    for (const AssistantContextChip &chip : m_chips) {
        AssistantContextChipView *view = m_views.value(chip.kind, nullptr);
        if (!view) {
            view = new AssistantContextChipView(chip, content);
            const AssistantContextKind kind = chip.kind;
            connect(view->previewButton(), &QAbstractButton::clicked, this, [this, kind] { openPreview(kind); });
            connect(view->removeButton(), &QAbstractButton::clicked, this, [this, kind] { remove(kind); });
            m_views.insert(kind, view);
            if (animate)
                fade(view, 0, 1, false);
        }
        const int at = previous ? m_row->indexOf(previous) + 1 : 0;
        if (m_row->indexOf(view) != at) {
            m_row->removeWidget(view);
            // The position is computed again because removing the view can shift the previous
            // view's index.
            m_row->insertWidget(previous ? m_row->indexOf(previous) + 1 : 0, view, 0, Qt::AlignVCenter);
        }
        // Every chip is redisplayed with the stored build, or with none after a key change.
        view->display(chip, m_read ? &*m_read : nullptr, theme);
        view->setVisible(true);
        previous = view;
    }
    m_addScreen->setVisible(m_offer);
}

void AssistantContextChips::openPreview(AssistantContextKind kind)
{
    // Every click bumps the request, so any earlier build still running is dropped when it
    // arrives.
    ++m_previewRequest;
    if (m_previewing == kind) {
        // Closed again without a new build: the sizes stay.
        setPreviewing(std::nullopt);
        return;
    }
    // A command's last reports can still change the row just after it
    // ends, so a click is not lost to one change or two.
    buildPreview(kind, 2);
}

void AssistantContextChips::buildPreview(AssistantContextKind kind, int retries)
{
    if (!m_workspace || !m_tab)
        return;
    // The counter is lowered in awaitPreview only if the row still exists.
    ++m_previewsBuilding;
    // The key, generation and request of this moment travel with the build, so previewBuilt can
    // tell whether the row moved on.
    awaitPreview(QPointer<AssistantContextChips>(this), m_workspace->buildAssistantContext(*m_tab), kind, m_key,
                 m_generation, m_previewRequest, retries);
}

// The QPointer drops the result if the row was deleted while the build ran.
QCoro::Task<> AssistantContextChips::awaitPreview(QPointer<AssistantContextChips> row,
                                                  QCoro::Task<AssistantContextBuild> build, AssistantContextKind kind,
                                                  QString key, std::uint64_t generation, std::uint64_t request,
                                                  int retries)
{
    AssistantContextBuild result = co_await std::move(build);
    if (row) {
        --row->m_previewsBuilding;
        row->previewBuilt(kind, key, generation, request, std::move(result), retries);
    }
}

void AssistantContextChips::previewBuilt(AssistantContextKind kind, const QString &key, std::uint64_t generation,
                                         std::uint64_t request, AssistantContextBuild build, int retries)
{
    // A later click, or a closed popover, has superseded this request.
    if (request != m_previewRequest)
        return;
    // Built for a row that changed meanwhile: its text is not what the next
    // message would carry. The chip asked for, when still in the row, is
    // built again for the row as it is now.
    if (key != m_key || generation != m_generation) {
        // A retry happens only while the chip is still in the row, and it captures the current key
        // and generation.
        if (retries > 0 && chipView(kind))
            buildPreview(kind, retries - 1);
        return;
    }
    // The build is stored first, so the chip titles and sizes are redisplayed from it before the
    // popover opens.
    m_read = std::move(build);
    syncChips(false);
    setPreviewing(kind);
}

void AssistantContextChips::setPreviewing(std::optional<AssistantContextKind> kind)
{
    m_previewing = kind;
    // The old popover's callback is cleared before closing it, so closing does not bump the
    // request or reset m_previewing.
    if (AssistantContextPreview *open = m_popover.data()) {
        m_popover = nullptr;
        open->closed = nullptr;
        open->close();
    }
    AssistantContextChipView *view = kind ? chipView(*kind) : nullptr;
    // With no kind, no build or no view for the kind, nothing stays marked as previewing.
    if (!kind || !m_read || !view) {
        m_previewing.reset();
        return;
    }
    // Without preferences, secrets are hidden.
    const bool hidden = m_workspace && m_workspace->assistantPreferences
        ? m_workspace->assistantPreferences->redactSecrets()
        : true;
    auto *popover = new AssistantContextPreview(*m_read, *kind, hidden, this);
    // When the user closes the popover, the request is bumped so a build still running cannot
    // reopen it.
    popover->closed = [this] {
        m_popover = nullptr;
        m_previewing.reset();
        ++m_previewRequest;
    };
    m_popover = popover;
    popover->present(view->previewButton());
}

void AssistantContextChips::addScreen()
{
    if (!m_tab)
        return;
    AssistantContextDraft draft = m_tab->contextDraft();
    // Adding the screen also undoes an earlier removal of it. The row changes only when evaluate
    // runs again.
    draft.removed.remove(AssistantContextKind::screen);
    draft.screenAdded = true;
    m_tab->setContextDraft(draft);
}

void AssistantContextChips::remove(AssistantContextKind kind)
{
    if (!m_tab)
        return;
    AssistantContextDraft draft = m_tab->contextDraft();
    // Only the draft changes here; the chip leaves the row when evaluate next reads the draft.
    draft.remove(kind);
    m_tab->setContextDraft(draft);
}

} // namespace ovix
