/*
 * Builds the consent dialog that asks before terminal text goes to the assistant, and ties it to
 * one tab through presentContextConsent. The constructor lays out a title, the explanation, one
 * line per row from AssistantContextTexts::consentRows, a note, a settings link and three buttons,
 * then fixes its height to what the wrapped text needs at kWidth. Each button only calls its
 * std::function member when it is set, and presentContextConsent fills those with actions that
 * hold weak pointers to the workspace and tab. Until dismiss() sets m_dismissed, reject does
 * nothing and the window's own close becomes a click on Cancelar, so the sheet goes only when the
 * tab's consent flag clears or the tab is destroyed.
 */
#include "UI/Assistant/AssistantContextConsentSheet.h"

#include "Assistant/AssistantPreferences.h"
#include "Models/AssistantConfiguration.h"
#include "UI/Assistant/AssistantContextTexts.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ThemedView.h"
#include "UI/LayoutProbe.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/ThemeScope.h"
#include "UI/ThemedProminentButton.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

namespace {

// Plain text format, so characters in row texts that look like markup are shown literally; word
// wrap lets the fixed-width sheet grow in height instead.
QLabel *wrapping(const QString &text, qreal pixels, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextSize(label, pixels);
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *item = new QPushButton(text, parent);
    // No button answers Return: sending terminal text takes a deliberate click.
    item->setAutoDefault(false);
    // Both flags are cleared: with autoDefault left on, a focused QPushButton in a QDialog would
    // still become the default and answer Return.
    item->setDefault(false);
    return item;
}

// The style pads a short label up to a minimum width only: a long one gets
// the same room on its sides as a short one.
void padSides(QPushButton *button)
{
    // For example, a label 150 px wide asks for 150 + 2 × 12 = 174 px; when the style's size hint
    // is wider, the hint wins.
    constexpr int kSidePadding = 12;
    button->setMinimumWidth(std::max(button->sizeHint().width(),
                                     button->fontMetrics().horizontalAdvance(button->text()) + 2 * kSidePadding));
}

} // namespace

AssistantContextConsentSheet::AssistantContextConsentSheet(AssistantContextMode mode, bool redactsSecrets,
                                                           AssistantProvider provider, QWidget *parent)
    : QDialog(parent)
{
    // WindowModal blocks input only to the parent's window, not to the rest of the application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Enviar a saída do terminal ao Assistente"));
    setAccessibleName(QStringLiteral("Enviar a saída do terminal ao Assistente"));
    setFixedWidth(kWidth);
    // Colours come from the theme of `parent`, so the sheet matches the window it sits over;
    // Button and ButtonText are what the plain buttons draw with.
    const ThemeTokens tokens = ThemeScope::tokensFor(parent);
    const QColor secondary = toQColor(tokens.textSecondary);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(tokens.surface));
    palette.setColor(QPalette::WindowText, toQColor(tokens.textPrimary));
    palette.setColor(QPalette::ButtonText, toQColor(tokens.textPrimary));
    palette.setColor(QPalette::Button, toQColor(tokens.surfaceSelected));
    setPalette(palette);
    // Without autofill the Window colour set above is not painted behind the children.
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    m_title = wrapping(QStringLiteral("Enviar a saída do terminal ao Assistente?"), 13, this);
    QFont headline = m_title->font();
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    layout->addWidget(m_title);
    m_explanation = wrapping(AssistantContextTexts::consentExplanation(provider), 13, this);
    layout->addWidget(m_explanation);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    // consentRows always yields four rows; only the third one changes with redactsSecrets.
    for (const AssistantContextTexts::ConsentRow &row : AssistantContextTexts::consentRows(mode, redactsSecrets)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel *text = wrapping(row.text, 13, this);
        // The symbol sits on the first line of its text.
        auto *symbol = new AssistantSymbolView(row.symbol, 13, this);
        // The row flagged as a warning (masking switched off) takes the warning colour; every
        // other symbol takes the secondary text colour.
        symbol->set(row.symbol, 13, row.warning ? toQColor(tokens.warning) : secondary);
        symbol->setFrameWidth(18);
        // One text line tall: together with AlignTop this keeps the symbol level with the first
        // line even when its text wraps over several.
        symbol->setFixedHeight(text->fontMetrics().height());
        line->addWidget(symbol, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        rows->addLayout(line);
        // Kept in row order for rowLabels.
        m_rows << text;
    }
    layout->addLayout(rows);

    QLabel *note = wrapping(
        QStringLiteral("Esta pergunta aparece uma vez. Você pode mudar isso em Ajustes › Assistente."), 12, this);
    setTextColor(note, secondary);
    layout->addWidget(note);

    m_settings = button(QStringLiteral("Abrir Ajustes do Assistente"), this);
    m_settings->setFlat(true);
    m_settings->setCursor(Qt::PointingHandCursor);
    // A link, not a framed button.
    m_settings->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                  .arg(toQColor(tokens.accent).name()));
    layout->addWidget(m_settings, 0, Qt::AlignLeft);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = button(QStringLiteral("Cancelar"), this);
    buttons->addWidget(m_cancel);
    m_withoutContext = button(QStringLiteral("Enviar sem contexto"), this);
    // padSides measures each button's text and font, so it runs only after the button has its
    // final label.
    padSides(m_cancel);
    padSides(m_withoutContext);
    buttons->addWidget(m_withoutContext);
    // Not made through button(), so the same two default flags are cleared here by hand.
    m_send = new ThemedProminentButton(QStringLiteral("Enviar"), this);
    m_send->setAutoDefault(false);
    m_send->setDefault(false);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    // Every button goes through this guard: an empty callback makes its button do nothing instead
    // of throwing std::bad_function_call.
    const auto call = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    // The lambdas read the member at click time, so callbacks assigned after construction, as
    // presentContextConsent does, still take effect.
    connect(m_settings, &QPushButton::clicked, this, [this, call] { call(openSettings); });
    connect(m_cancel, &QPushButton::clicked, this, [this, call] { call(cancel); });
    connect(m_withoutContext, &QPushButton::clicked, this, [this, call] { call(sendWithoutContext); });
    connect(m_send, &QPushButton::clicked, this, [this, call] { call(send); });

    LayoutProbe &probe = LayoutProbe::shared();
    probe.track(QStringLiteral("consentSettingsLink"), m_settings);
    probe.track(QStringLiteral("consentCancel"), m_cancel);
    probe.track(QStringLiteral("consentSend"), m_send);

    // Every line wraps in full at the fixed width.
    setFixedHeight(layout->totalHeightForWidth(kWidth));
}

void AssistantContextConsentSheet::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        // Escape goes through the Cancelar button, so it runs exactly the cancel callback.
        m_cancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter are swallowed here, before QDialog could hand them to a default button.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void AssistantContextConsentSheet::closeEvent(QCloseEvent *event)
{
    // Once dismissed, the close proceeds as QDialog's normal one.
    if (m_dismissed) {
        QDialog::closeEvent(event);
        return;
    }
    // The window's own close (Alt+F4, the title bar) is "Cancelar"; the
    // sheet still goes only when its owner dismisses it.
    event->ignore();
    m_cancel->click();
}

void AssistantContextConsentSheet::reject()
{
    // Before dismiss(), any call to reject leaves the sheet open.
    if (m_dismissed)
        QDialog::reject();
}

void AssistantContextConsentSheet::dismiss()
{
    // The flag is set first, so the hide and the close that follow pass through closeEvent and
    // reject; deleteLater frees the sheet once control is back in the event loop.
    m_dismissed = true;
    hide();
    deleteLater();
}

AssistantContextConsentSheet *presentContextConsent(Workspace &workspace, TerminalTab &tab, QWidget *parent,
                                                     std::function<void()> openSettings)
{
    // The workspace's own preferences win; the shared instance is used when it has none.
    AssistantPreferences &preferences =
        workspace.assistantPreferences ? *workspace.assistantPreferences : AssistantPreferences::shared();
    auto *sheet = new AssistantContextConsentSheet(preferences.contextMode(), preferences.redactSecrets(),
                                                   workspace.assistantConfiguration(tab).provider, parent);
    // Each callback holds QPointers: when the workspace or tab is already gone at click time, the
    // action is skipped.
    QPointer<Workspace> weakWorkspace(&workspace);
    QPointer<TerminalTab> weakTab(&tab);
    sheet->send = [weakWorkspace, weakTab] {
        if (weakWorkspace && weakTab)
            weakWorkspace->grantAssistantContextConsent(*weakTab);
    };
    sheet->sendWithoutContext = [weakWorkspace, weakTab] {
        if (weakWorkspace && weakTab)
            weakWorkspace->sendAssistantMessageWithoutTerminalText(*weakTab);
    };
    // Clearing the pending flag is what makes the connection below dismiss the sheet; only after
    // that is the assistant pane requested and the caller's openSettings called.
    sheet->openSettings = [weakTab, openSettings = std::move(openSettings)] {
        if (weakTab)
            weakTab->setContextConsentPending(false);
        SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::assistant);
        if (openSettings)
            openSettings();
    };
    sheet->cancel = [weakTab] {
        if (weakTab)
            weakTab->setContextConsentPending(false);
    };
    // Dismisses when the flag is clear or the tab is gone; a change that leaves the flag set keeps
    // the sheet up.
    const auto closeWhenCleared = [sheet, weakTab] {
        if (!weakTab || !weakTab->contextConsentPending())
            sheet->dismiss();
    };
    // `sheet` is the context of both connections, so they are dropped when the sheet is deleted.
    QObject::connect(&tab, &TerminalTab::contextConsentPendingChanged, sheet, closeWhenCleared);
    QObject::connect(&tab, &QObject::destroyed, sheet, &AssistantContextConsentSheet::dismiss);
    // A flag that is already clear means there is nothing to ask: the sheet is dismissed before it
    // is ever shown, and the returned pointer lives only until the event loop deletes it.
    if (!tab.contextConsentPending()) {
        sheet->dismiss();
        return sheet;
    }
    // open() shows the sheet window-modally without a nested event loop, so this returns at once.
    sheet->open();
    return sheet;
}

} // namespace ovix
