// The section's rows and how they show its state; the operations are in
// ProfileAssistantSectionOperations.cpp.

#include "UI/Settings/ProfileAssistantSection.h"

#include "Assistant/AssistantController.h"
#include "Providers/AnthropicWorkspaceStore.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsType.h"
#include "UI/Settings/SettingsView.h"
#include "UI/ThemeScope.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>

namespace ovix {

namespace ProfileAssistantRules {

bool workspaceIDChanged(AssistantProvider provider, const QString &workspaceID, const QString &storedWorkspaceID)
{
    return provider == AssistantProvider::anthropic && workspaceID.trimmed() != storedWorkspaceID;
}

bool saveKeyEnabled(AssistantProvider provider, const QString &apiKey, const QString &workspaceID,
                    const QString &storedWorkspaceID)
{
    if (apiKey.trimmed().isEmpty() && !workspaceIDChanged(provider, workspaceID, storedWorkspaceID))
        return false;
    if (provider == AssistantProvider::anthropic)
        return AnthropicWorkspaceStore::normalize(workspaceID).hasValue();
    return true;
}

} // namespace ProfileAssistantRules

namespace {

constexpr int kAssistantFieldWidth = 300;

QPushButton *assistantButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Return belongs to the workspace field alone.
    button->setAutoDefault(false);
    return button;
}

// A small indicator of work without a known end.
QProgressBar *assistantBusyIndicator(QWidget *parent)
{
    auto *busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(40, 8);
    busy->setAccessibleName(QStringLiteral("Carregando"));
    busy->hide();
    return busy;
}

// A row of controls side by side, each centred in the row's height. The
// layout itself is not aligned: an aligned layout keeps the height of its
// size hint, which would cut a note that wraps onto a second line.
QHBoxLayout *assistantRowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

ProfileAssistantSection::ProfileAssistantSection(SettingsView &view, SettingsSection &section)
    : QObject(&section)
    , m_view(view)
    , m_section(section)
    , m_seenProvider(view.draft().assistant.provider)
{
    build();
    connect(&m_view, &SettingsView::draftChanged, this, &ProfileAssistantSection::draftChanged);
    connect(&m_view, &SettingsView::profileLoaded, this, &ProfileAssistantSection::profileLoaded);
    AssistantController &assistant = controller();
    for (auto signal : {&AssistantController::modelsChanged, &AssistantController::chatGPTStatusChanged,
                        &AssistantController::chatGPTSignInAddressChanged})
        connect(&assistant, signal, this, &ProfileAssistantSection::show);
    if (ThemeScope *scope = ThemeScope::find(&view))
        connect(scope, &ThemeScope::tokensChanged, this, &ProfileAssistantSection::showColors);
    show();
    showColors();
}

AssistantController &ProfileAssistantSection::controller() const
{
    return m_view.controller();
}

AssistantProvider ProfileAssistantSection::provider() const
{
    return m_view.draft().assistant.provider;
}

QString ProfileAssistantSection::apiKey() const
{
    return m_key->text();
}

QString ProfileAssistantSection::workspaceID() const
{
    return m_workspace->text();
}

bool ProfileAssistantSection::saveKeyEnabled() const
{
    return ProfileAssistantRules::saveKeyEnabled(provider(), apiKey(), workspaceID(), m_storedWorkspaceID);
}

void ProfileAssistantSection::build()
{
    SettingsSection &s = m_section;
    m_provider = s.addPicker(QStringLiteral("Provedor"));
    for (const AssistantProvider choice : profileChoices())
        m_provider->addItem(title(choice), int(choice));

    m_connectionRow = new QWidget(&s);
    QHBoxLayout *connection = assistantRowLayout(m_connectionRow);
    m_connection = settingsNote(QString(), m_connectionRow);
    m_signInBusy = assistantBusyIndicator(m_connectionRow);
    m_cancelSignIn = assistantButton(QStringLiteral("Cancelar entrada"), m_connectionRow);
    m_signIn = assistantButton(QStringLiteral("Entrar com ChatGPT"), m_connectionRow);
    m_signOut = assistantButton(QStringLiteral("Sair"), m_connectionRow);
    connection->addWidget(m_connection, 1);
    connection->addWidget(m_signInBusy);
    connection->addWidget(m_cancelSignIn);
    connection->addWidget(m_signIn);
    connection->addWidget(m_signOut);
    s.addRow(m_connectionRow);
    m_addressNote = s.addNote(QStringLiteral("Não foi possível abrir o navegador. Abra este endereço em um navegador "
                                             "para concluir a entrada; o OVIX continua aguardando."));
    m_addressRow = new QWidget(&s);
    QHBoxLayout *address = assistantRowLayout(m_addressRow);
    m_address = new QLineEdit(m_addressRow);
    m_address->setReadOnly(true);
    m_address->setFont(SettingsType::code());
    m_address->setAccessibleName(QStringLiteral("Endereço de entrada do ChatGPT"));
    m_copyAddress = assistantButton(QStringLiteral("Copiar endereço"), m_addressRow);
    address->addWidget(m_address, 1);
    address->addWidget(m_copyAddress);
    s.addRow(m_addressRow);
    m_signInNote =
        s.addNote(QStringLiteral("A entrada abre o fluxo oficial do Codex. Nenhuma conversa é enviada ao conectar."));

    m_key = new QLineEdit(&s);
    m_key->setMinimumWidth(kAssistantFieldWidth);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setCompleter(nullptr);
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                               | Qt::ImhNoAutoUppercase);
    s.addField(QStringLiteral("Chave de API"), m_key);

    m_keyRow = new QWidget(&s);
    QHBoxLayout *keyRow = assistantRowLayout(m_keyRow);
    m_keySymbol = new AssistantSymbolView(QStringLiteral("key"), kSettingsNotePixels, m_keyRow);
    m_keyNote = settingsNote(QString(), m_keyRow);
    m_removeKey = assistantButton(QStringLiteral("Remover chave…"), m_keyRow);
    m_saveKey = assistantButton(QStringLiteral("Salvar chave"), m_keyRow);
    keyRow->addWidget(m_keySymbol);
    keyRow->addWidget(m_keyNote, 1);
    keyRow->addWidget(m_removeKey);
    keyRow->addWidget(m_saveKey);
    s.addRow(m_keyRow);

    m_workspace = new QLineEdit(&s);
    m_workspace->setMinimumWidth(kAssistantFieldWidth);
    m_workspace->setFont(SettingsType::code());
    m_workspace->setPlaceholderText(AnthropicWorkspaceStore::kPrefix.toString() + QStringLiteral("…"));
    s.addField(QStringLiteral("ID do workspace (opcional)"), m_workspace);
    m_workspaceError = new SettingsErrorLine(&s);
    s.addRow(m_workspaceError);
    m_workspaceNote = s.addNote(QStringLiteral("Só é preciso para chaves com escopo de organização (")
                                + ProfileAssistantRules::kOrganizationKeyPrefix.toString()
                                + QStringLiteral("…). O ID aparece no Console, em Workspaces."));

    m_model = new QLineEdit(&s);
    m_model->setMinimumWidth(kAssistantFieldWidth);
    m_model->setFont(SettingsType::code());
    m_model->setPlaceholderText(QStringLiteral("Identificador do modelo"));
    s.addField(QStringLiteral("Modelo"), m_model);

    auto *modelRow = new QWidget(&s);
    QHBoxLayout *models = assistantRowLayout(modelRow);
    m_chooseModel = assistantButton(QStringLiteral("Escolher modelo"), modelRow);
    m_modelMenu = new QMenu(m_chooseModel);
    m_chooseModel->setMenu(m_modelMenu);
    m_modelNote = settingsNote(QStringLiteral("Informe o modelo ou busque os disponíveis."), modelRow);
    m_modelBusy = assistantBusyIndicator(modelRow);
    m_refreshModels = assistantButton(QStringLiteral("Buscar modelos"), modelRow);
    models->addWidget(m_chooseModel);
    models->addWidget(m_modelNote, 1);
    models->addStretch(0);
    models->addWidget(m_modelBusy);
    models->addWidget(m_refreshModels);
    s.addRow(modelRow);
    s.addNote(QStringLiteral("As consultas só acontecem quando você envia uma mensagem ou busca modelos. O histórico "
                             "local funciona sem uma conta de IA."));

    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        const auto chosen = AssistantProvider(m_provider->itemData(index).toInt());
        if (chosen == provider())
            return;
        Profile draft = m_view.draft();
        draft.assistant.provider = chosen;
        m_view.setDraft(draft);
    });
    connect(m_model, &QLineEdit::textEdited, this, [this](const QString &text) {
        Profile draft = m_view.draft();
        draft.assistant.model = text;
        m_view.setDraft(draft);
    });
    for (QLineEdit *field : {m_key, m_workspace})
        connect(field, &QLineEdit::textChanged, this, &ProfileAssistantSection::show);
    connect(m_workspace, &QLineEdit::returnPressed, this, &ProfileAssistantSection::saveWorkspaceID);
    connect(m_saveKey, &QPushButton::clicked, this, &ProfileAssistantSection::saveKey);
    connect(m_removeKey, &QPushButton::clicked, this, &ProfileAssistantSection::confirmRemoveKey);
    connect(m_refreshModels, &QPushButton::clicked, this, &ProfileAssistantSection::refreshModels);
    connect(m_signIn, &QPushButton::clicked, this, &ProfileAssistantSection::signIn);
    connect(m_cancelSignIn, &QPushButton::clicked, this, &ProfileAssistantSection::cancelSignIn);
    connect(m_signOut, &QPushButton::clicked, this, &ProfileAssistantSection::signOut);
    connect(m_copyAddress, &QPushButton::clicked, this, &ProfileAssistantSection::copySignInAddress);
    connect(m_modelMenu, &QMenu::triggered, this,
            [this](QAction *action) { chooseModel(action->data().toString()); });
}

bool ProfileAssistantSection::rowShown(QWidget *widget) const
{
    return m_section.isRowVisible(widget);
}

void ProfileAssistantSection::show()
{
    const AssistantProvider current = provider();
    // Only stored data can hold our own service: it shows as a fourth entry
    // that cannot be chosen, so the picker never silently changes it.
    const bool own = current == AssistantProvider::ovixAI;
    const int choices = int(profileChoices().size());
    if (own && m_provider->count() == choices) {
        m_provider->addItem(title(AssistantProvider::ovixAI), int(AssistantProvider::ovixAI));
        if (auto *model = qobject_cast<QStandardItemModel *>(m_provider->model()))
            model->item(choices)->setEnabled(false);
    } else if (!own && m_provider->count() > choices) {
        m_provider->removeItem(choices);
    }
    m_provider->setCurrentIndex(m_provider->findData(int(current)));

    const bool chatGPT = current == AssistantProvider::chatGPT;
    const bool anthropic = current == AssistantProvider::anthropic;
    m_section.setRowVisible(m_connectionRow, chatGPT);
    m_section.setRowVisible(m_signInNote, chatGPT);
    // The row speaks for ChatGPT alone, never for the key of the provider
    // the window's controller used last.
    m_connection->setText(controller().chatGPTStatus());
    m_signInBusy->setVisible(m_isAuthenticating);
    m_cancelSignIn->setVisible(m_view.loginTask.has_value());
    m_signIn->setEnabled(!m_isAuthenticating);
    const std::optional<QUrl> signInAddress = controller().chatGPTSignInAddress();
    const QString addressText = signInAddress ? signInAddress->toString(QUrl::FullyEncoded) : QString();
    if (m_address->text() != addressText) {
        m_address->setText(addressText);
        m_address->setCursorPosition(0);
    }
    m_section.setRowVisible(m_addressNote, chatGPT && signInAddress.has_value());
    m_section.setRowVisible(m_addressRow, chatGPT && signInAddress.has_value());
    // Signing out is offered only to an account the program says is signed in.
    m_signOut->setEnabled(!m_isAuthenticating && controller().chatGPTSignedIn());

    m_section.setRowVisible(m_key, !chatGPT);
    m_section.setRowVisible(m_keyRow, !chatGPT);
    m_key->setPlaceholderText(m_keyStored ? QStringLiteral("Chave salva no chaveiro do sistema")
                                          : QStringLiteral("Cole sua chave"));
    m_keyNote->setText(m_keyStored ? QStringLiteral("Chave salva neste computador")
                                   : QStringLiteral("Nenhuma chave salva para este provedor"));
    m_removeKey->setVisible(m_keyStored);
    m_saveKey->setEnabled(saveKeyEnabled());

    m_section.setRowVisible(m_workspace, anthropic);
    m_section.setRowVisible(m_workspaceNote, anthropic);
    const auto normalized = AnthropicWorkspaceStore::normalize(m_workspace->text());
    m_workspaceError->setText(normalized ? QString() : normalized.error().errorDescription());
    m_section.setRowVisible(m_workspaceError, anthropic && !normalized);

    if (m_model->text() != m_view.draft().assistant.model)
        m_model->setText(m_view.draft().assistant.model);
    showModels();
    m_modelBusy->setVisible(m_isRefreshingModels);
    m_refreshModels->setEnabled(!m_isRefreshingModels && !m_isAuthenticating);
    showColors();
}

void ProfileAssistantSection::showModels()
{
    const QList<AIModel> &models = controller().models();
    const bool offered = !models.isEmpty() && m_listedModelProvider == provider();
    m_chooseModel->setVisible(offered);
    m_modelNote->setVisible(!offered);
    m_modelMenu->clear();
    if (!offered)
        return;
    const QColor color = m_chooseModel->palette().color(QPalette::ButtonText);
    for (const AIModel &model : models) {
        QAction *item = m_modelMenu->addAction(
            assistantSymbolIcon(model.supportsImages ? QStringLiteral("photo") : QStringLiteral("text.bubble"), color,
                                14, false),
            model.name);
        item->setData(model.id);
    }
}

void ProfileAssistantSection::showColors()
{
    const ThemeTokens tokens = ThemeScope::tokensFor(&m_section);
    m_keySymbol->set(m_keyStored ? QStringLiteral("lock.shield") : QStringLiteral("key"), kSettingsNotePixels,
                     toQColor(tokens.textSecondary));
    QPalette palette = m_removeKey->palette();
    palette.setColor(QPalette::ButtonText, toQColor(tokens.danger));
    m_removeKey->setPalette(palette);
}

void ProfileAssistantSection::draftChanged()
{
    const AssistantProvider current = provider();
    if (current != m_seenProvider) {
        m_seenProvider = current;
        // The typed key and the error belonged to the provider before.
        m_key->clear();
        controller().clearError();
        refreshKeyStatus();
    }
    show();
}

void ProfileAssistantSection::profileLoaded()
{
    // An error belongs to the pane it was made on: a new showing starts clean.
    controller().clearError();
    m_key->clear();
    m_storedWorkspaceID = controller().workspaceID().value_or(QString());
    m_workspace->setText(m_storedWorkspaceID);
    // The window cleared the status with the load.
    refreshKeyStatus();
    show();
}

void ProfileAssistantSection::setStatus(const QString &text, bool isError)
{
    m_view.setStatus(text, isError);
}

QMessageBox *ProfileAssistantSection::removeKeyDialog() const
{
    return m_removeDialog && m_removeDialog->isVisible() ? m_removeDialog.data() : nullptr;
}

} // namespace ovix
