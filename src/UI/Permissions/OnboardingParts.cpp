/*
 * Builds the onboarding sheet's pages. A permission page shows an icon, a title, the reason, a
 * status badge and an optional hint. The summary page puts a badge for every permission on a card
 * and adds the automatic-updates setting when it is known. Shared helpers make the sized labels
 * and the centring layout both pages use. Both pages listen to the permissions model's change
 * signals and re-read status and grant counts from it. Theme colours are applied in restyle, not
 * at construction.
 */
#include "UI/Permissions/OnboardingParts.h"

#include "Permissions/PermissionsModel.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Permissions/PermissionStatusBadge.h"
#include "UI/Permissions/PermissionTexts.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr qreal kStepIconSymbol = 44;
constexpr int kStepTextWidth = 380;
constexpr int kStepCardWidth = 400;
constexpr int kStepTitlePixels = 22;
constexpr int kStepBodyPixels = 13;
constexpr int kStepCalloutPixels = 12;
constexpr qreal kStepDiscOpacity = 0.14;

QLabel *stepText(const QString &content, int pixels, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setFont(TextSize::sized(label->font(), pixels, weight));
    return label;
}

// A centred text that wraps within the steps' text width; add it with
// addParagraph().
QLabel *stepParagraph(const QString &content, int pixels, QWidget *parent)
{
    QLabel *label = stepText(content, pixels, QFont::Normal, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setMaximumWidth(kStepTextWidth);
    // No text interaction means the paragraph cannot be selected or focused.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Puts `paragraph` in `layout` as wide as the text width allows and centred,
// with the height its wrapped lines need. An alignment flag would instead
// squeeze it to a width Qt guesses and cut the lines that no longer fit.
void addParagraph(QVBoxLayout *layout, QLabel *paragraph)
{
    // The stretches of 1 on either side, against the paragraph's 1000, give nearly all spare width
    // to the label up to its maximum width. The small remainder splits evenly, which keeps it
    // centred.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(paragraph, 1000);
    row->addStretch(1);
    layout->addLayout(row);
}

// The title of a step, a heading for screen readers.
QLabel *stepHeading(const QString &content, QWidget *parent)
{
    QLabel *label = stepText(content, kStepTitlePixels, QFont::DemiBold, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

QVBoxLayout *stepLayout(QWidget *step)
{
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(14);
    layout->setContentsMargins(40, 8, 40, 0);
    // Centred up and down only: centring across too would narrow the whole
    // column to its widest item and squeeze the wrapped texts.
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// The summary's card: a rounded rectangle of one colour behind its rows.
class OnboardingCard final : public QWidget
{
public:
    using QWidget::QWidget;
    // The colour is used only in paintEvent, so a repaint is requested straight away.
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor m_color;
};

} // namespace

OnboardingStepIcon::OnboardingStepIcon(const QString &symbol, QWidget *parent) : ThemedView(parent), m_symbol(symbol)
{
    // A fixed 96 px square holds the tinted disc and a 44 px symbol centred in it, with the symbol
    // box starting at (26,26).
    setFixedSize(96, 96);
    // The icon is decorative and is given no accessible name.
    setAccessibleName(QString());
}

void OnboardingStepIcon::paintEvent(QPaintEvent *)
{
    const QColor accent = toQColor(tokens().accent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor disc = accent;
    // The disc is the accent at 14% opacity, so the full-accent symbol sits on a faint tint of its
    // own colour.
    disc.setAlphaF(kStepDiscOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(rect()));
    const QRectF box(QPointF(width() / 2.0 - kStepIconSymbol / 2, height() / 2.0 - kStepIconSymbol / 2),
                     QSizeF(kStepIconSymbol, kStepIconSymbol));
    paintAssistantSymbol(painter, m_symbol, box, accent);
}

OnboardingPermissionStep::OnboardingPermissionStep(PermissionsModel &model, PermissionItem item, QWidget *parent)
    : ThemedView(parent)
    , m_model(model)
    , m_item(item)
    , m_reason(stepParagraph(reason(item), kStepBodyPixels, this))
    , m_badge(new PermissionStatusBadge(item, model.status(item), model.grantCount(item), true, this))
    , m_hint(stepParagraph(QString(), kStepCalloutPixels, this))
{
    m_hint->setObjectName(QStringLiteral("hint"));
    QVBoxLayout *layout = stepLayout(this);
    layout->addWidget(new OnboardingStepIcon(symbolName(item), this), 0, Qt::AlignHCenter);
    layout->addWidget(stepHeading(title(item), this), 0, Qt::AlignHCenter);
    addParagraph(layout, m_reason);
    // The badge sits 2 px lower than the spacing alone would put it.
    auto *badgeBox = new QWidget(this);
    auto *badgeLine = new QHBoxLayout(badgeBox);
    badgeLine->setContentsMargins(0, 2, 0, 0);
    // The badge was created under the step and is moved into the box so the box's layout manages
    // it.
    m_badge->setParent(badgeBox);
    badgeLine->addWidget(m_badge);
    layout->addWidget(badgeBox, 0, Qt::AlignHCenter);
    addParagraph(layout, m_hint);
    // Any of the three signals makes follow re-read this item; follow does not check which
    // permission changed.
    connect(&model, &PermissionsModel::fullDiskAccessChanged, this, &OnboardingPermissionStep::follow);
    connect(&model, &PermissionsModel::localNetworkChanged, this, &OnboardingPermissionStep::follow);
    connect(&model, &PermissionsModel::grantCountsChanged, this, &OnboardingPermissionStep::follow);
    // Called once here so the badge and hint match the model before the first signal arrives.
    follow();
}

QString OnboardingPermissionStep::hint() const
{
    // isHidden reflects only the label's own flag, which follow sets, so this reads the hint even
    // while the step itself is not shown.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void OnboardingPermissionStep::follow()
{
    const PermissionStatus status = m_model.status(m_item);
    m_badge->set(status, m_model.grantCount(m_item));
    const QString hint = permissionHint(m_item, status);
    m_hint->setText(hint);
    // An empty hint hides the label, so the layout keeps no blank line or spacing for it.
    m_hint->setHidden(hint.isEmpty());
}

void OnboardingPermissionStep::restyle()
{
    const QColor secondary = toQColor(tokens().textSecondary);
    setTextColor(m_reason, secondary);
    setTextColor(m_hint, secondary);
}

OnboardingSummaryStep::OnboardingSummaryStep(PermissionsModel &model, std::optional<bool> automaticUpdates,
                                             QWidget *parent)
    : ThemedView(parent)
    , m_note(stepParagraph(QStringLiteral("Você pode mudar isso quando quiser em Ajustes › Permissões."), kStepBodyPixels,
                       this))
    , m_card(new OnboardingCard(this))
{
    // The note may span the full column, unlike the other paragraphs, which are capped at the text
    // width.
    m_note->setMaximumWidth(QWIDGETSIZE_MAX);
    QVBoxLayout *layout = stepLayout(this);
    layout->addWidget(new OnboardingStepIcon(QStringLiteral("checkmark.seal"), this), 0, Qt::AlignHCenter);
    layout->addWidget(stepHeading(QStringLiteral("Tudo pronto"), this), 0, Qt::AlignHCenter);
    addParagraph(layout, m_note);

    m_card->setObjectName(QStringLiteral("summaryCard"));
    m_card->setMaximumWidth(kStepCardWidth);
    auto *card = new QVBoxLayout(m_card);
    card->setSpacing(10);
    card->setContentsMargins(14, 14, 14, 14);
    // Each row is icon, title, stretch, then the value at the right edge. Rows join the card in
    // call order, and the row is returned so a caller can name it.
    const auto addRow = [&](const QString &symbol, const QString &title, QWidget *value) {
        auto *row = new QWidget(m_card);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new AssistantSymbolView(symbol, kStepBodyPixels, row);
        icon->setObjectName(QStringLiteral("rowIcon"));
        line->addWidget(icon);
        QLabel *name = stepText(title, kStepBodyPixels, QFont::Normal, row);
        name->setAccessibleName(QString());
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(value);
        card->addWidget(row);
        return row;
    };
    // There is one badge for every permission case in allCases order, not only for the steps the
    // flow asked about.
    for (const PermissionItem item : allCases<PermissionItem>()) {
        auto *badge = new PermissionStatusBadge(item, model.status(item), model.grantCount(item), false, m_card);
        m_badges.append(badge);
        addRow(symbolName(item), title(item), badge);
        // The badge is the connection's context object, so the connection ends when the badge is
        // deleted.
        const auto follow = [&model, badge, item] { badge->set(model.status(item), model.grantCount(item)); };
        connect(&model, &PermissionsModel::fullDiskAccessChanged, badge, follow);
        connect(&model, &PermissionsModel::localNetworkChanged, badge, follow);
        connect(&model, &PermissionsModel::grantCountsChanged, badge, follow);
    }
    // An unknown setting (nullopt) gets no row, and restyle checks m_updatesValue before using it.
    if (automaticUpdates) {
        m_updatesValue = stepText(*automaticUpdates ? QStringLiteral("Ligadas") : QStringLiteral("Desligadas"),
                              kStepBodyPixels, QFont::Medium, m_card);
        m_updatesRow = addRow(QStringLiteral("arrow.down.circle"), QStringLiteral("Atualizações automáticas"),
                              m_updatesValue);
        m_updatesRow->setObjectName(QStringLiteral("updatesRow"));
        // The row reads as one phrase, such as "Atualizações automáticas: Ligadas".
        m_updatesRow->setAccessibleName(QStringLiteral("Atualizações automáticas: ") + m_updatesValue->text());
    }
    layout->addWidget(m_card, 0, Qt::AlignHCenter);
}

void OnboardingSummaryStep::restyle()
{
    const ThemeTokens tokens = ThemedView::tokens();
    const QColor secondary = toQColor(tokens.textSecondary);
    setTextColor(m_note, secondary);
    if (m_updatesValue)
        setTextColor(m_updatesValue, secondary);
    // Row icons are found by the object name given in addRow, so the updates row's icon is
    // recoloured too.
    for (auto *icon : m_card->findChildren<AssistantSymbolView *>(QStringLiteral("rowIcon")))
        icon->set(icon->name(), kStepBodyPixels, toQColor(tokens.textPrimary));
    // The cast relies on m_card being the OnboardingCard built in the constructor.
    static_cast<OnboardingCard *>(m_card)->setColor(toQColor(tokens.surface));
}

} // namespace ovix
