/*
 * A centred view shown when the conversation is empty: a symbol, a bold heading that accessibility
 * tools read as a heading, an explanation that depends on where the text bar is, and either an
 * example line or suggestion buttons, plus a settings button when no model is chosen. `setState`
 * sets texts and visibility on every call but rebuilds the suggestion buttons only when their list
 * changes. `restyle` applies theme colours and one style sheet that shapes every suggestion
 * button. The accessibility factory that turns the marked label into a heading is installed once
 * per process.
 */
#include "UI/Assistant/AssistantConversationEmptyState.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

namespace {

// A suggestion longer than the button ends in "…" rather than being cut
// mid-letter; the whole question stays in the tooltip and the accessible name.
class SuggestionButton final : public QPushButton
{
public:
    // `m_full` keeps the whole question, because `resizeEvent` replaces the shown text with a
    // shortened one.
    SuggestionButton(const QString &suggestion, QWidget *parent) : QPushButton(suggestion, parent), m_full(suggestion)
    {
        setAccessibleName(suggestion);
    }

    // Caps the width at `kSuggestionWidth` so a long question cannot widen the layout; the height
    // stays as Qt computes it.
    QSize sizeHint() const override
    {
        const QSize hint = QPushButton::sizeHint();
        return {std::min(hint.width(), AssistantConversationEmptyState::kSuggestionWidth), hint.height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        // The padding of the style sheet: 12 on each side.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width() - 24));
        setText(shown);
        // The tooltip appears only when the text was shortened.
        setToolTip(shown == m_full ? QString() : m_full);
    }

private:
    QString m_full;
};

// Dynamic property that marks a label to be given the heading role.
constexpr const char *kHeadingProperty = "ovixConversationHeading";

class HeadingAccessible final : public QAccessibleWidget
{
public:
    explicit HeadingAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks this factory about every accessible object. Returning null for anything but a marked
// `QLabel` leaves Qt's default interface in place.
QAccessibleInterface *headingAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("QLabel") && object && object->property(kHeadingProperty).toBool())
        return new HeadingAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

QLabel *centredText(qreal pixels, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextSize(label, pixels);
    return label;
}

} // namespace

// The heading label's accessible name is read from its current text each time, so it follows any
// text change.
AssistantConversationEmptyState::AssistantConversationEmptyState(const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_keys(keys), m_symbol(new AssistantSymbolView(QStringLiteral("sparkles"), 28, this)),
      m_heading(new QLabel(QStringLiteral("Pergunte ao assistente"), this)), m_explanation(centredText(13, this)),
      m_example(centredText(12, this)), m_suggestions(new QWidget(this)),
      m_suggestionsLayout(new QVBoxLayout(m_suggestions)),
      m_settings(new QPushButton(QStringLiteral("Ajustes do Assistente"), this))
{
    // A function-local static runs the install once per process, however many empty states are
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(headingAccessible);
        return true;
    }();
    Q_UNUSED(installed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // The stretches above and below keep the content vertically centred when there is spare
    // height.
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_heading->setProperty(kHeadingProperty, true);
    QFont headline = m_heading->font();
    headline.setBold(true);
    m_heading->setFont(headline);
    m_heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_heading, 0, Qt::AlignHCenter);
    layout->addWidget(m_explanation);
    m_example->setText(QStringLiteral("Por exemplo: “Como listar os maiores arquivos desta pasta?”"));
    layout->addWidget(m_example);
    m_suggestionsLayout->setContentsMargins(0, 0, 0, 0);
    m_suggestionsLayout->setSpacing(8);
    // Matches the cap used in `SuggestionButton::sizeHint`, so the column and its buttons share
    // one maximum width.
    m_suggestions->setMaximumWidth(kSuggestionWidth);
    layout->addWidget(m_suggestions, 0, Qt::AlignHCenter);
    m_settings->setFlat(true);
    m_settings->setAutoDefault(false);
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setAccessibleDescription(QStringLiteral("Falta escolher um modelo"));
    setTextSize(m_settings, 12);
    layout->addWidget(m_settings, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (openSettings)
            openSettings();
    });
    m_state.suggestions = {QString()}; // differs from the first state, so it is built
    setState({});
}

void AssistantConversationEmptyState::setState(const State &state)
{
    // Computed before `m_state` is overwritten, because it compares against the previous list.
    const bool rebuild = state.suggestions != m_state.suggestions;
    m_state = state;
    m_explanation->setText(
        state.isDestination
            ? QStringLiteral("Escreva na barra abaixo. Os chips acima do campo mostram o que vai junto; remova o que "
                             "não quiser enviar.")
            : QStringLiteral("A barra está no terminal. Para perguntar ao Assistente, passe a barra para ele com ")
                + m_keys.toggleDestination + QLatin1Char('.'));
    // The example and the suggestions never show together; the example appears only when there are
    // no suggestions.
    m_example->setVisible(state.suggestions.isEmpty());
    m_suggestions->setVisible(!state.suggestions.isEmpty());
    m_settings->setVisible(state.modelMissing);
    if (rebuild) {
        // A button may be the one whose press led here: it goes later.
        for (QPushButton *button : std::exchange(m_buttons, {})) {
            button->hide();
            button->deleteLater();
        }
        for (const QString &suggestion : state.suggestions) {
            auto *button = new SuggestionButton(suggestion, m_suggestions);
            button->setObjectName(QStringLiteral("suggestion"));
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            button->setAccessibleDescription(QStringLiteral("Escreve a pergunta na barra, sem enviar"));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setTextSize(button, 13);
            // The suggestion is captured by value, so the callback keeps its text even after
            // `m_state` changes.
            connect(button, &QPushButton::clicked, this, [this, suggestion] {
                if (useSuggestion)
                    useSuggestion(suggestion);
            });
            m_suggestionsLayout->addWidget(button);
            m_buttons << button;
        }
    }
    restyle();
}

void AssistantConversationEmptyState::restyle()
{
    const ThemeTokens theme = tokens();
    const QColor secondary = toQColor(theme.textSecondary);
    m_symbol->set(QStringLiteral("sparkles"), 28, secondary);
    setTextColor(m_heading, toQColor(theme.textPrimary));
    setTextColor(m_explanation, secondary);
    setTextColor(m_example, secondary);
    // The whole padded ground is the button.
    const QString sheet = QStringLiteral("QPushButton#suggestion { background: %1; color: %2; border: none; "
                                         "border-radius: 8px; padding: 8px 12px; text-align: left; }")
                              .arg(toQColor(theme.surfaceSelected).name(QColor::HexArgb),
                                   toQColor(theme.textPrimary).name(QColor::HexArgb));
    // The `#suggestion` selector on the container also reaches buttons created after this call, so
    // rebuilt buttons keep the look.
    m_suggestions->setStyleSheet(sheet);
}

} // namespace ovix
