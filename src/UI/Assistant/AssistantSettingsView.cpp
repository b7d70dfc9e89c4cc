/*
 * Builds the assistant settings form: an OVIX AI section with switch, model, effort and sign-in
 * row, then answer style, agent, context, terminal output, secrets and provider sections. Every
 * control shows its preference through a sync method that blocks the control's signals, so showing
 * never writes. Only a user's change writes to AssistantPreferences. The OVIX AI switch shows on
 * only when signed in. Turning it on while signed out opens a sign-in sheet whose success turns
 * the service on. The sign-in row grows or shrinks with animation as the account state changes.
 */
#include "UI/Assistant/AssistantSettingsView.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantPreferences.h"
#include "Assistant/SecretRedactor.h"
#include "Models/AssistantStyle.h"
#include "Models/OVIXAIEffort.h"
#include "Models/OVIXAIModel.h"
#include "Platform/Appearance.h"
#include "UI/Account/AccountSignInSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVariantAnimation>

namespace ovix {

namespace {

// Each case becomes one item: its title is shown and its raw value is stored as item data. Syncing
// finds items by that data, and writing reads it back.
template <class E>
void fillPicker(QComboBox *picker)
{
    for (const E option : allCases<E>())
        picker->addItem(title(option), rawValue(option));
}

// Shows the case stored as `raw`, or `fallback` for a text no case has, so
// the menu always shows a choice; nothing is written for it.
template <class E>
void showChoice(QComboBox *picker, const QString &raw, E fallback)
{
    // Blocking keeps `currentIndexChanged` from firing, so showing a stored value doesn't write it
    // back.
    const QSignalBlocker quiet(picker);
    // A raw text that matches no case maps to the fallback's raw value, whose item is then found.
    picker->setCurrentIndex(picker->findData(rawValue(fromRawValue<E>(raw).value_or(fallback))));
}

void showToggle(QCheckBox *toggle, bool on)
{
    // Blocked so `toggled` doesn't fire and write the shown value back.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
}

} // namespace

// The text under the context picker, one sentence per mode; every enumerator returns, so the end
// of the switch is not reached for a valid mode.
QString contextModeDescription(AssistantContextMode mode)
{
    switch (mode) {
    case AssistantContextMode::none:
        return QStringLiteral("Só a pasta e o host vão com a mensagem; comandos e saídas só se você os acrescentar.");
    case AssistantContextMode::lastCommand:
        return QStringLiteral("O último comando que terminou, com a saída, vai com a mensagem.");
    case AssistantContextMode::lastFive:
        return QStringLiteral("Os últimos 5 comandos que terminaram, com a saída, vão com a mensagem.");
    case AssistantContextMode::allVisible:
        return QStringLiteral("O texto que está na tela do terminal vai com a mensagem.");
    }
    Q_UNREACHABLE();
}

// `reduceMotion` and `makeSignInSheet` are members with defaults: the platform's reduce-motion
// query and a real AccountSignInSheet.
AssistantSettingsView::AssistantSettingsView(AssistantPreferences &preferences, AccountStore &account, QWidget *parent)
    : SettingsForm(parent)
    , reduceMotion(&Appearance::reduceMotion)
    , makeSignInSheet([](AccountStore &store, const QString &reason, AccountSignInForm::SignedIn onSignedIn,
                         QWidget *owner) { return new AccountSignInSheet(store, reason, std::move(onSignedIn), owner); })
    , m_preferences(preferences)
    , m_account(account)
{
    setAccessibleName(kTitle);
    // Controls are built before any signal is connected to them or any sync touches them.
    buildOVIXAISection();
    buildOtherSections();

    // Every control follows its setting, whoever changes it; none writes
    // what it only shows.
    connect(&m_account, &AccountStore::stateChanged, this, &AssistantSettingsView::accountChanged);
    connect(&m_preferences, &AssistantPreferences::useOVIXAIChanged, this, &AssistantSettingsView::syncUseOVIXAI);
    connect(&m_preferences, &AssistantPreferences::ovixAIModelChanged, this, &AssistantSettingsView::syncModel);
    connect(&m_preferences, &AssistantPreferences::ovixAIEffortChanged, this, &AssistantSettingsView::syncEffort);
    connect(&m_preferences, &AssistantPreferences::assistantStyleChanged, this, &AssistantSettingsView::syncStyle);
    connect(&m_preferences, &AssistantPreferences::contextModeChanged, this,
            &AssistantSettingsView::syncContextMode);
    connect(&m_preferences, &AssistantPreferences::agentInlineChanged, this,
            [this] { showToggle(m_agentInline, m_preferences.agentInline()); });
    connect(&m_preferences, &AssistantPreferences::contextConsentChanged, this,
            [this] { showToggle(m_contextConsent, m_preferences.contextConsent()); });
    connect(&m_preferences, &AssistantPreferences::redactSecretsChanged, this,
            [this] { showToggle(m_redactSecrets, m_preferences.redactSecrets()); });

    // Initial state: each control shows its setting, and the sign-in row appears without animation
    // only when signed out.
    syncUseOVIXAI();
    syncModel();
    syncEffort();
    syncStyle();
    syncContextMode();
    showToggle(m_agentInline, m_preferences.agentInline());
    showToggle(m_contextConsent, m_preferences.contextConsent());
    showToggle(m_redactSecrets, m_preferences.redactSecrets());
    showSignInRow(!signedIn(), false);

    // Connected only after filling and syncing: adding the first item to an empty combo box makes
    // it current and emits `currentIndexChanged`, which would otherwise write that first case.
    connect(m_useOVIXAI, &QCheckBox::toggled, this, &AssistantSettingsView::useOVIXAIChosen);
    connect(m_model, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_preferences.setOvixAIModel(m_model->itemData(index).toString()); });
    connect(m_effort, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_preferences.setOvixAIEffort(m_effort->itemData(index).toString()); });
    connect(m_style, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_preferences.setAssistantStyle(m_style->itemData(index).toString()); });
    // An index whose data is not a known mode writes nothing.
    connect(m_context, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto mode = fromRawValue<AssistantContextMode>(m_context->itemData(index).toString()))
            m_preferences.setContextMode(*mode);
    });
    connect(m_agentInline, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setAgentInline(on); });
    connect(m_contextConsent, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setContextConsent(on); });
    connect(m_redactSecrets, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setRedactSecrets(on); });
}

// `reduceMotion` picks the curve's reduced form.
Motion::Curve AssistantSettingsView::signInRowCurve(bool reduceMotion)
{
    return Motion::springOrEaseOut(reduceMotion, 0.2, 1.0);
}

void AssistantSettingsView::buildOVIXAISection()
{
    m_ovixSection = addSection(QStringLiteral("OVIX AI"));
    m_useOVIXAI = m_ovixSection->addToggle(QStringLiteral("Usar o OVIX AI"));
    // Both menus stay enabled: model and effort can be chosen before the
    // service is on or an account signed in.
    m_model = m_ovixSection->addPicker(QStringLiteral("Modelo"));
    fillPicker<OVIXAIModel>(m_model);
    m_effort = m_ovixSection->addPicker(QStringLiteral("Esforço"));
    fillPicker<OVIXAIEffort>(m_effort);
    m_ovixSection->addNote(QStringLiteral("Padrão da API: Haiku e Opus 5.5 usam médio; Sonnet 5.5 usa alto. "
                                          "Níveis maiores pensam mais e demoram mais."));

    // A note with a link button on one line. Only `showSignInRow` decides whether the row is
    // visible.
    m_signInRow = new QWidget(m_ovixSection);
    auto *row = new QHBoxLayout(m_signInRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_signInNote = settingsNote(QStringLiteral("Entre na sua conta para usar o OVIX AI."), m_signInRow);
    m_signInNote->setWordWrap(false);
    row->addWidget(m_signInNote, 0, Qt::AlignVCenter);
    m_signInButton = new SettingsLinkButton(QStringLiteral("Entrar…"), m_signInRow);
    // The button takes the note's pixel size so both read as one line of text.
    QFont small = m_signInButton->font();
    small.setPixelSize(kSettingsNotePixels);
    m_signInButton->setFont(small);
    row->addWidget(m_signInButton, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_ovixSection->addRow(m_signInRow);
    // Clicking while the sheet for this same request is open leaves that sheet as it is.
    connect(m_signInButton, &QPushButton::clicked, this,
            [this] { requestSignIn(AccountSignInRequest::ovixAI()); });
}

void AssistantSettingsView::buildOtherSections()
{
    SettingsSection *answer = addSection(QStringLiteral("Resposta"));
    m_style = answer->addPicker(QStringLiteral("Estilo da resposta"));
    fillPicker<AssistantStyle>(m_style);
    answer->addNote(QStringLiteral("Vale para todos os provedores: vai ao modelo como uma linha na sua mensagem, "
                                   "só quando muda."));

    SettingsSection *agent = addSection(QStringLiteral("Agente"));
    m_agentInline = agent->addToggle(QStringLiteral("Trabalhar no terminal sem abrir o painel"));
    agent->addNote(QStringLiteral("A frase de cada passo aparece no bloco do comando; a resposta final, acima da "
                                  "barra."));

    SettingsSection *context = addSection(QStringLiteral("Contexto"));
    m_context = context->addPicker(QStringLiteral("Contexto enviado"));
    fillPicker<AssistantContextMode>(m_context);
    // Left empty here; `syncContextMode` fills it with the chosen mode's description.
    m_contextNote = context->addNote(QString());
    context->addNote(QStringLiteral(
        "Acima do campo de mensagem, cada item aparece como um chip: clique para ver o texto exato e use o x para "
        "tirá-lo só daquela mensagem. Nada é lido do terminal antes de você enviar ou abrir a pré-visualização, e o "
        "total nunca passa de 32 KB (a saída mais antiga é cortada primeiro)."));

    SettingsSection *output = addSection(QStringLiteral("Saída do terminal"));
    m_contextConsent = output->addToggle(QStringLiteral("Enviar a saída do terminal ao Assistente sem perguntar"));
    output->addNote(QStringLiteral("Na primeira vez que a saída do terminal iria com uma mensagem, o OVIX pergunta. "
                                   "Desligado, a pergunta volta na próxima mensagem com saída do terminal."));

    SettingsSection *secrets = addSection(QStringLiteral("Segredos"));
    m_redactSecrets = secrets->addToggle(QStringLiteral("Ocultar segredos"));
    // The vendor forms named first are the redactor's own: AWS key ids,
    // GitHub tokens and sk- keys.
    m_secretsNote = secrets->addNote(
        QStringLiteral("Antes de enviar, troca por \"") + SecretRedactor::kMask.toString()
        + QStringLiteral("\" chaves da AWS (AKIA…), tokens do GitHub (ghp_…), chaves sk-…, Bearer …, password= e "
                         "senha=, blocos de chave privada e valores longos depois de token, secret ou key. É uma "
                         "ajuda por padrão de texto: confira os chips, porque um segredo com outra aparência passa."));

    SettingsSection *provider = addSection(QStringLiteral("Provedor"));
    provider->addNote(QStringLiteral(
        "O provedor, o modelo e a chave de cada perfil ficam em Ajustes › (nome do perfil) › Assistente."));
}

bool AssistantSettingsView::signedIn() const
{
    // Any state kind other than SignedIn counts as signed out.
    return m_account.state().kind == AccountStore::State::Kind::SignedIn;
}

bool AssistantSettingsView::useOVIXAIShown() const
{
    // The preference can stay on while signed out; the switch still shows off then.
    return signedIn() && m_preferences.useOVIXAI();
}

void AssistantSettingsView::useOVIXAIChosen(bool on)
{
    // Turning off while signed out writes nothing, and the preference keeps its value.
    if (signedIn())
        m_preferences.setUseOVIXAI(on);
    else if (on)
        requestSignIn(AccountSignInRequest::ovixAI());
    // Not signed in, the switch keeps showing off: the sheet's sign-in is
    // what turns the service on.
    syncUseOVIXAI();
}

void AssistantSettingsView::requestSignIn(const AccountSignInRequest &request)
{
    // The sheet belongs to its request: asked again, the one shown stays.
    if (m_sheet && m_signIn && m_signIn->id == request.id)
        return;
    // A sheet for another request is replaced. Disconnecting first keeps the old sheet's
    // `finished`, emitted as it closes, from reaching `sheetClosed` and clearing the new request.
    if (m_sheet) {
        m_sheet->disconnect(this);
        m_sheet->close();
        m_sheet->deleteLater();
    }
    m_signIn = request;
    AssistantPreferences *preferences = &m_preferences;
    // On a successful sign-in the sheet turns the service on. The callback holds the preferences,
    // not this view.
    AccountSignInSheet *sheet = makeSignInSheet(
        m_account, request.reason, [preferences](const AccountUser &) { preferences->setUseOVIXAI(true); }, this);
    m_sheet = sheet;
    // Accepted or rejected, the sheet's end clears the request and deletes the sheet.
    connect(sheet, &QDialog::finished, this, &AssistantSettingsView::sheetClosed);
    sheet->open();
}

void AssistantSettingsView::sheetClosed()
{
    m_signIn.reset();
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = nullptr;
}

void AssistantSettingsView::accountChanged()
{
    syncUseOVIXAI();
    // Equal values mean the row is stale: a row shown while signed in, or hidden while signed out.
    // Example: signing in makes signedIn true with the row shown, so it animates out.
    if (m_rowShown == signedIn())
        showSignInRow(!signedIn(), true);
}

void AssistantSettingsView::showSignInRow(bool shown, bool animated)
{
    // Recorded before animating, so `accountChanged` compares against the target even while the
    // row is still moving.
    m_rowShown = shown;
    // A running animation is dropped; the new one starts from the progress it had reached.
    if (m_rowAnimation) {
        m_rowAnimation->stop();
        delete m_rowAnimation;
        m_rowAnimation = nullptr;
    }
    // Removing the effect and the height cap draws the row plainly in the end state.
    m_signInRow->setGraphicsEffect(nullptr);
    m_signInRow->setMaximumHeight(QWIDGETSIZE_MAX);
    if (!animated) {
        // Progress is set to the end state, so a later animated change starts from the right
        // point.
        m_rowProgress = shown ? 1.0 : 0.0;
        m_ovixSection->setRowVisible(m_signInRow, shown);
        return;
    }

    // The row grows into its place and fades in, or the reverse, from where
    // an interrupted change left it.
    const qreal from = m_rowProgress;
    // The row must be visible while it animates, and it is shown before its `sizeHint` is
    // measured.
    m_ovixSection->setRowVisible(m_signInRow, true);
    const int natural = m_signInRow->sizeHint().height();
    auto *fade = new QGraphicsOpacityEffect(m_signInRow);
    m_signInRow->setGraphicsEffect(fade);
    // Height and opacity follow progress together. Example: a natural height of 24 at progress 0.5
    // caps the row at 12 pixels and half opacity.
    const auto apply = [this, fade, natural](qreal progress) {
        m_rowProgress = progress;
        fade->setOpacity(progress);
        m_signInRow->setMaximumHeight(qRound(natural * progress));
    };
    apply(from);

    // An empty `reduceMotion` counts as motion not reduced.
    const Motion::Curve curve = signInRowCurve(reduceMotion && reduceMotion());
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(shown ? 1.0 : 0.0);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant &value) { apply(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, shown] {
        // Drawn plainly again once it stands.
        m_signInRow->setGraphicsEffect(nullptr);
        m_signInRow->setMaximumHeight(QWIDGETSIZE_MAX);
        // A row that shrank to nothing is hidden only now, after the animation ends.
        m_ovixSection->setRowVisible(m_signInRow, shown);
        // Cleared only if no newer animation has taken its place.
        if (m_rowAnimation == animation)
            m_rowAnimation = nullptr;
        animation->deleteLater();
    });
    m_rowAnimation = animation;
    animation->start();
}

void AssistantSettingsView::syncUseOVIXAI()
{
    showToggle(m_useOVIXAI, useOVIXAIShown());
}

void AssistantSettingsView::syncModel()
{
    showChoice(m_model, m_preferences.ovixAIModel(), kDefaultOVIXAIModel);
}

void AssistantSettingsView::syncEffort()
{
    showChoice(m_effort, m_preferences.ovixAIEffort(), kDefaultOVIXAIEffort);
}

void AssistantSettingsView::syncStyle()
{
    showChoice(m_style, m_preferences.assistantStyle(), kDefaultAssistantStyle);
}

void AssistantSettingsView::syncContextMode()
{
    // The mode is already an enum, so the item is found directly with no fallback.
    const AssistantContextMode mode = m_preferences.contextMode();
    {
        const QSignalBlocker quiet(m_context);
        m_context->setCurrentIndex(m_context->findData(rawValue(mode)));
    }
    // The note below the picker always describes the mode it shows.
    m_contextNote->setText(contextModeDescription(mode));
}

} // namespace ovix
