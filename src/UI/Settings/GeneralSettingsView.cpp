#include "UI/Settings/GeneralSettingsView.h"

#include "Platform/UserDefaults.h"
#include "UI/Settings/SegmentedControl.h"
#include "UI/Settings/SettingsQuestion.h"
#include "Workspace/LabelPreferences.h"
#include "Workspace/TabSettings.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace ovix {

namespace {

template <class E>
void fillGeneralPicker(QComboBox *picker)
{
    for (const E value : allCases<E>())
        picker->addItem(title(value), id(value));
}

template <class E>
E pickedGeneralCase(const QVariant &data, E fallback)
{
    return fromRawValue<E>(data.toString()).value_or(fallback);
}

} // namespace

GeneralSettingsView::GeneralSettingsView(Workspace &workspace, QWidget *parent)
    : SettingsForm(parent)
    , m_workspace(workspace)
{
    setAccessibleName(kTitle);

    SettingsSection *windows = addSection(QStringLiteral("Janelas e abas"));
    m_newTab = windows->addPicker(QString());
    m_newTabLabel = qobject_cast<QLabel *>(static_cast<QFormLayout *>(windows->layout())->labelForField(m_newTab));
    fillGeneralPicker<NewTabPlacement>(m_newTab);
    m_newTabNote = windows->addNote(QString());
    m_lastTab = windows->addPicker(QStringLiteral("Ao fechar a última aba"));
    fillGeneralPicker<LastTabClosePolicy>(m_lastTab);
    m_lastTabNote = windows->addNote(QString());
    const QString sizeTitle = QStringLiteral("Tamanho do nome das abas");
    m_titleSize = new SegmentedControl(sizeTitle, windows);
    for (const TitleSize size : allCases<TitleSize>())
        m_titleSize->addSegment(title(size), id(size));
    auto *sizeRow = new QWidget(windows);
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    auto *sizeLabel = new QLabel(sizeTitle, sizeRow);
    sizeLabel->setTextFormat(Qt::PlainText);
    sizeLabel->setBuddy(m_titleSize);
    m_titleSize->setParent(sizeRow);
    sizeLayout->addWidget(sizeLabel);
    sizeLayout->addWidget(m_titleSize);
    sizeLayout->addStretch(1);
    windows->addRow(sizeRow);

    SettingsSection *labels = addSection(QStringLiteral("Nomes e cores"));
    m_labels = labels->addToggle(QStringLiteral("Nomes e cores nas abas e janelas"));
    m_labelsNote = labels->addNote(QString());
    auto *resetRow = new QWidget(labels);
    auto *resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    auto *resetLabel = new QLabel(QStringLiteral("Todas as janelas"), resetRow);
    resetLabel->setTextFormat(Qt::PlainText);
    m_reset = new QPushButton(QStringLiteral("Redefinir nomes e cores…"), resetRow);
    m_reset->setAutoDefault(false);
    resetLabel->setBuddy(m_reset);
    resetLayout->addWidget(resetLabel);
    resetLayout->addStretch(1);
    resetLayout->addWidget(m_reset);
    labels->addRow(resetRow);

    // Only what the user does is written: showing a stored value, or the
    // default in place of an unknown one, writes nothing.
    connect(m_newTab, &QComboBox::activated, this, [this](int index) {
        TabSettings::setNewTabPlacement(defaults(),
                                        pickedGeneralCase(m_newTab->itemData(index), kDefaultNewTabPlacement));
    });
    connect(m_lastTab, &QComboBox::activated, this, [this](int index) {
        TabSettings::setLastTabClosePolicy(defaults(),
                                           pickedGeneralCase(m_lastTab->itemData(index), kDefaultLastTabClosePolicy));
    });
    connect(m_titleSize, &SegmentedControl::activated, this, [this](int index) {
        TabSettings::setTabTitleSize(defaults(), pickedGeneralCase(m_titleSize->segmentData(index), kDefaultTitleSize));
    });
    connect(m_labels, &QCheckBox::clicked, this,
            [this](bool on) { TabSettings::setLabelsEnabled(defaults(), on); });
    // A write, here or elsewhere, shows at once.
    connect(&TabSettingsNotifier::shared(), &TabSettingsNotifier::changed, this, [this] { sync(); });
    connect(m_reset, &QPushButton::clicked, this, &GeneralSettingsView::confirmReset);
    // A window opened since the pane was built has labels of its own to follow.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &GeneralSettingsView::watchLabels);

    syncTexts();
    sync();
    watchLabels();
}

UserDefaults &GeneralSettingsView::defaults() const
{
    return UserDefaults::standard();
}

void GeneralSettingsView::setShortcutTexts(const ShortcutTexts &texts)
{
    m_texts = texts;
    syncTexts();
}

QString GeneralSettingsView::labelsNote(bool enabled, const ShortcutTexts &texts)
{
    if (!enabled) {
        return QStringLiteral("Desligado, as abas mostram o título do terminal e as janelas, o host, sem cores. O que "
                              "você definiu fica guardado e volta quando ligar de novo.");
    }
    return QStringLiteral("Clique duas vezes numa aba para renomeá-la (") + texts.renameTab
        + QStringLiteral(") ou clique nela com o botão direito para escolher uma cor. Clique no título da janela para "
                         "definir o nome, a cor e o tamanho do nome (")
        + texts.nameWindow + QStringLiteral(").");
}

void GeneralSettingsView::syncTexts()
{
    const QString label = QStringLiteral("Nova aba (") + m_texts.newTab + u')';
    m_newTab->setAccessibleName(label);
    if (m_newTabLabel)
        m_newTabLabel->setText(label);
    sync();
}

void GeneralSettingsView::sync()
{
    const UserDefaults &stored = defaults();
    const NewTabPlacement placement = currentNewTabPlacement(stored);
    m_newTab->setCurrentIndex(m_newTab->findData(id(placement)));
    m_newTabNote->setText(explanation(placement, m_texts.newTab, m_texts.duplicateTab));
    const LastTabClosePolicy policy = currentLastTabClosePolicy(stored);
    m_lastTab->setCurrentIndex(m_lastTab->findData(id(policy)));
    m_lastTabNote->setText(explanation(policy));
    m_titleSize->setCurrentIndex(m_titleSize->indexOfData(id(currentTabTitleSize(stored))));
    const bool enabled = LabelPreferences::enabled(stored);
    m_labels->setChecked(enabled);
    m_labelsNote->setText(labelsNote(enabled, m_texts));
}

void GeneralSettingsView::watchLabels()
{
    for (const QMetaObject::Connection &connection : m_labelConnections)
        disconnect(connection);
    m_labelConnections.clear();
    QList<Workspace *> all = m_workspace.everyWorkspace ? m_workspace.everyWorkspace() : QList<Workspace *>();
    if (!all.contains(&m_workspace))
        all.append(&m_workspace);
    for (Workspace *workspace : all) {
        m_labelConnections.push_back(
            connect(workspace, &Workspace::windowLabelChanged, this, &GeneralSettingsView::updateResetButton));
        // Tabs come and go: their own signals are taken anew.
        m_labelConnections.push_back(
            connect(workspace, &Workspace::tabsChanged, this, &GeneralSettingsView::watchLabels, Qt::QueuedConnection));
        m_labelConnections.push_back(
            connect(workspace, &QObject::destroyed, this, &GeneralSettingsView::watchLabels, Qt::QueuedConnection));
        for (const auto &tab : workspace->tabs()) {
            m_labelConnections.push_back(
                connect(tab, &TerminalTab::customTitleChanged, this, &GeneralSettingsView::updateResetButton));
            m_labelConnections.push_back(
                connect(tab, &TerminalTab::colorChanged, this, &GeneralSettingsView::updateResetButton));
        }
    }
    updateResetButton();
}

void GeneralSettingsView::updateResetButton()
{
    m_reset->setEnabled(m_workspace.labelsInUseAnywhere());
}

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    SettingsForm::showEvent(event);
    sync();
    watchLabels();
}

void GeneralSettingsView::confirmReset()
{
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const QString title = QStringLiteral("Redefinir nomes e cores?");
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(QStringLiteral("Em todas as janelas, as abas voltam ao título do terminal e as janelas "
                                           "ficam sem nome e sem cor. Isso não pode ser desfeito."));
    shapeSettingsQuestion(box);
    QPushButton *reset = box->addButton(QStringLiteral("Redefinir"), QMessageBox::DestructiveRole);
    reset->setAutoDefault(false);
    // Return must never clear every window's names: it presses "Cancelar".
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton *pressed) {
        if (pressed == reset)
            m_workspace.clearLabelsEverywhere();
    });
    m_confirmation = box;
    box->open();
}

} // namespace ovix
