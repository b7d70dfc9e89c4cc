/*
 * Builds the profile editor column: a frameless scroll area holding a SettingsForm with the
 * Perfil, Assistente and Histórico sections, followed by the assistant error line, a divider and a
 * footer with the status, Reverter and Salvar perfil. Every field edit copies the window's draft,
 * changes one member and hands it back through setDraft. The window's draft, baseline, status and
 * selection signals then rerun showDraft and showStatus, which push the draft back into the
 * widgets and recolour the footer. The Assistente section's controls come from
 * ProfileAssistantSection, and the controller's errorChanged drives the error line outside the
 * scroll area.
 */
#include "UI/Settings/ProfileEditorView.h"

#include "Assistant/AssistantController.h"
#include "Models/AssistantProvider.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Settings/FontSizeStepper.h"
#include "UI/Settings/ProfileAssistantSection.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsType.h"
#include "UI/Settings/SettingsView.h"
#include "UI/ThemeScope.h"
#include "UI/ThemedProminentButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ovix {

namespace {

// Minimum width of text fields. The folder field takes 100 less (200) to leave room for its
// Escolher… button in the same row.
constexpr int kFieldWidth = 300;

QLineEdit *textField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setMinimumWidth(kFieldWidth);
    return field;
}

QPushButton *plainButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // With auto-default off, the button does not become the default button that Return presses
    // while it has focus.
    button->setAutoDefault(false);
    return button;
}

// Writes one edit of the draft through the window.
template <class Edit>
void editDraft(SettingsView &view, Edit edit)
{
    Profile draft = view.draft();
    edit(draft);
    view.setDraft(draft);
}

} // namespace

ProfileEditorView::ProfileEditorView(SettingsView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: it shows no focus; the fields inside are
    // scrolled into view as they take it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The form is the scroll area's widget, and widgetResizable lets it take the viewport's width.
    auto *form = new SettingsForm(m_scroll);
    m_scroll->setWidget(form);
    layout->addWidget(m_scroll, 1);

    SettingsSection *profile = form->addSection(QStringLiteral("Perfil"));
    m_name = textField(profile);
    profile->addField(QStringLiteral("Nome"), m_name);
    auto *folderRow = new QWidget(profile);
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_directory = textField(folderRow);
    // Narrower than the other fields by the room the button in the same row needs.
    m_directory->setMinimumWidth(kFieldWidth - 100);
    m_choose = plainButton(QStringLiteral("Escolher…"), folderRow);
    folderLayout->addWidget(m_directory, 1);
    folderLayout->addWidget(m_choose);
    profile->addField(QStringLiteral("Pasta local inicial"), folderRow);
    // The row's name belongs to the field a screen reader lands on.
    m_directory->setAccessibleName(QStringLiteral("Pasta local inicial"));
    m_shell = textField(profile);
    m_shell->setFont(SettingsType::code());
    profile->addField(QStringLiteral("Shell local"), m_shell);
    m_ssh = textField(profile);
    m_ssh->setPlaceholderText(QStringLiteral("usuário@servidor ou alias"));
    profile->addField(QStringLiteral("Destino SSH (opcional)"), m_ssh);
    m_sshError = new SettingsErrorLine(profile);
    profile->addRow(m_sshError);
    profile->addNote(QStringLiteral("Alterações de shell, pasta e SSH são usadas nas novas abas. Abrir uma aba deste "
                                    "perfil inicia a conexão SSH configurada."));
    m_history = profile->addToggle(QStringLiteral("Guardar histórico de comandos"));
    auto *sizeRow = new QWidget(profile);
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(8);
    m_sizeLabel = new QLabel(sizeRow);
    QFont digits = m_sizeLabel->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(SettingsType::code().family());
    m_sizeLabel->setFont(digits);
    // The stepper speaks the size.
    m_sizeLabel->setAccessibleName(QString());
    m_sizeLabel->setAccessibleDescription(QString());
    m_stepper = new FontSizeStepper(sizeRow);
    sizeLayout->addWidget(m_sizeLabel);
    sizeLayout->addWidget(m_stepper);
    sizeLayout->addStretch(1);
    QLabel *sizeTitle = profile->addField(QStringLiteral("Tamanho do texto"), sizeRow);
    // Clicking or using the mnemonic of "Tamanho do texto" moves focus to the stepper rather than
    // to the label.
    sizeTitle->setBuddy(m_stepper);

    SettingsSection *assistant = form->addSection(QStringLiteral("Assistente"));
    m_assistantView = assistant;
    // The assistant controls are built by ProfileAssistantSection inside this SettingsSection;
    // m_assistantView keeps the section widget so reveal can scroll to it.
    m_assistant = new ProfileAssistantSection(view, *assistant);

    SettingsSection *history = form->addSection(QStringLiteral("Histórico"));
    auto *clearRow = new QWidget(history);
    auto *clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(settingsNote(QStringLiteral("Apaga os comandos salvos deste perfil no OVIX."), clearRow), 1);
    m_clear = plainButton(QStringLiteral("Limpar histórico…"), clearRow);
    clearLayout->addWidget(m_clear);
    history->addRow(clearRow);

    // The error line sits outside the scroll area, so it stays visible whatever part of the form
    // is scrolled into view. Its side margins of 20 match the footer's.
    auto *errorBox = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(20, 0, 20, 8);
    m_assistantError = new SettingsErrorLine(errorBox);
    errorLayout->addWidget(m_assistantError);
    layout->addWidget(errorBox);
    // Its padding goes with the line.
    m_assistantErrorBox = errorBox;

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 14, 20, 14);
    // Starts with no symbol; showStatus sets one for errors and successes.
    m_statusSymbol = new AssistantSymbolView(QString(), kSettingsNotePixels, footer);
    m_status = new QLabel(footer);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    QFont small = m_status->font();
    small.setPixelSize(kSettingsNotePixels);
    m_status->setFont(small);
    m_revert = plainButton(QStringLiteral("Reverter"), footer);
    m_save = new ThemedProminentButton(QStringLiteral("Salvar perfil"), footer);
    m_save->setAutoDefault(false);
    footerLayout->addWidget(m_statusSymbol);
    footerLayout->addWidget(m_status, 1);
    footerLayout->addWidget(m_revert);
    footerLayout->addWidget(m_save);
    layout->addWidget(footer);

    // textEdited fires only on user typing, not on the setText calls in showDraft. Redrawing the
    // draft therefore never writes it back.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { editDraft(m_view, [&](Profile &p) { p.name = text; }); });
    connect(m_directory, &QLineEdit::textEdited, this,
            [this](const QString &text) { editDraft(m_view, [&](Profile &p) { p.directory = text; }); });
    connect(m_shell, &QLineEdit::textEdited, this,
            [this](const QString &text) { editDraft(m_view, [&](Profile &p) { p.shell = text; }); });
    connect(m_ssh, &QLineEdit::textEdited, this,
            [this](const QString &text) { editDraft(m_view, [&](Profile &p) { p.sshTarget = text; }); });
    // toggled also fires on setChecked from showDraft. The comparison keeps that from sending an
    // unchanged draft to the window.
    connect(m_history, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_view.draft().saveHistory)
            editDraft(m_view, [&](Profile &p) { p.saveHistory = on; });
    });
    connect(m_stepper, &FontSizeStepper::stepped, this,
            [this](double size) { editDraft(m_view, [&](Profile &p) { p.fontSize = size; }); });
    // These four buttons call the window's slots directly; the window owns the dialogs and the
    // save.
    connect(m_choose, &QPushButton::clicked, &m_view, &SettingsView::chooseDirectory);
    connect(m_clear, &QPushButton::clicked, &m_view, &SettingsView::confirmClearHistory);
    connect(m_revert, &QPushButton::clicked, &m_view, &SettingsView::loadProfile);
    connect(m_save, &QPushButton::clicked, &m_view, &SettingsView::saveProfile);

    // Each of the four window signals reruns both the form and the footer, since any of them can
    // change the text, the unsaved state or whether a profile is selected.
    for (auto signal : {&SettingsView::draftChanged, &SettingsView::baselineChanged, &SettingsView::statusChanged,
                        &SettingsView::selectionChanged})
        connect(&m_view, signal, this, [this] {
            showDraft();
            showStatus();
        });
    connect(&m_view.controller(), &AssistantController::errorChanged, this, &ProfileEditorView::showAssistantError);
    // Without a ThemeScope above the window there are no theme updates; showStatus keeps the
    // colours of its last run.
    if (ThemeScope *scope = ThemeScope::find(&view))
        connect(scope, &ThemeScope::tokensChanged, this, &ProfileEditorView::showStatus);
    // The first fill, since the window's signals only fire on later changes.
    showDraft();
    showStatus();
    showAssistantError();
}

void ProfileEditorView::reveal(ProfileSettingsSection section)
{
    switch (section) {
    case ProfileSettingsSection::assistant: {
        // The guarded pointer lets the delayed scroll do nothing if the section widget is gone by
        // then.
        const QPointer<QWidget> shown(m_assistantView);
        const auto scroll = [this, shown] {
            if (shown)
                m_scroll->verticalScrollBar()->setValue(shown->mapTo(m_scroll->widget(), QPoint(0, 0)).y());
        };
        scroll();
        // A window that is only now opening lays its form out after this.
        QTimer::singleShot(0, this, scroll);
        // The provider picker is the first control of the assistant section.
        m_assistant->providerPicker()->setFocus(Qt::OtherFocusReason);
        break;
    }
    }
}

QComboBox *ProfileEditorView::providerPicker() const
{
    return m_assistant->providerPicker();
}

QLineEdit *ProfileEditorView::modelField() const
{
    return m_assistant->modelField();
}

void ProfileEditorView::showDraft()
{
    // Every control is refreshed from this one draft, so each show mirrors the window's current
    // state.
    const Profile &draft = m_view.draft();
    // Only texts that differ are put back, so the caret stays where the
    // user types.
    const auto show = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    show(m_name, draft.name);
    show(m_directory, draft.directory);
    show(m_shell, draft.shell);
    show(m_ssh, draft.sshTarget);
    // An empty text when the SSH target has no error.
    m_sshError->setText(draft.sshTargetError().value_or(QString()));
    m_history->setChecked(draft.saveHistory);
    m_sizeLabel->setText(QStringLiteral("%1 pt").arg(FontSizeSteps::shown(draft.fontSize)));
    m_stepper->setValue(draft.fontSize);
    // Revert and save need a selected profile; with nothing selected, the form shows the draft but
    // both stay disabled.
    const bool selected = m_view.selectedProfileID().has_value();
    m_revert->setEnabled(selected);
    m_save->setEnabled(selected);
}

void ProfileEditorView::showStatus()
{
    // The footer's text and kind depend on the window's status message, its error flag and whether
    // unsaved changes exist.
    const SettingsFooterStatus footer =
        settingsFooterStatus(m_view.status(), m_view.isError(), m_view.hasUnsavedChanges());
    m_status->setText(footer.text);
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    QPalette palette = m_status->palette();
    // Errors are drawn in danger, successes in textPrimary, and the unsaved and none kinds in
    // textSecondary.
    palette.setColor(QPalette::WindowText, toQColor(footer.kind == SettingsFooterStatus::Kind::error
                                                        ? tokens.danger
                                                        : footer.kind == SettingsFooterStatus::Kind::success
                                                              ? tokens.textPrimary
                                                              : tokens.textSecondary));
    m_status->setPalette(palette);
    // Clearing the history cannot be undone: drawn as the other destructive
    // buttons are, in the theme's red.
    QPalette clear = m_clear->palette();
    clear.setColor(QPalette::ButtonText, toQColor(tokens.danger));
    m_clear->setPalette(clear);
    switch (footer.kind) {
    case SettingsFooterStatus::Kind::error:
        // Unsaved and none set no symbol: the previous one stays in place but is hidden below.
        m_statusSymbol->set(QStringLiteral("exclamationmark.triangle"), kSettingsNotePixels, toQColor(tokens.danger));
        break;
    case SettingsFooterStatus::Kind::success:
        m_statusSymbol->set(QStringLiteral("checkmark.circle"), kSettingsNotePixels, toQColor(tokens.textSecondary));
        break;
    case SettingsFooterStatus::Kind::unsaved:
    case SettingsFooterStatus::Kind::none:
        break;
    }
    const bool symbol = footer.kind == SettingsFooterStatus::Kind::error
                        || footer.kind == SettingsFooterStatus::Kind::success;
    m_statusSymbol->setVisible(symbol);
}

void ProfileEditorView::showAssistantError()
{
    // An error-free controller yields an empty text.
    m_assistantError->setText(m_view.controller().error().value_or(QString()));
    // Hiding the box rather than only the line also removes its padding when there is no error.
    m_assistantErrorBox->setVisible(!m_assistantError->text().isEmpty());
}

} // namespace ovix
