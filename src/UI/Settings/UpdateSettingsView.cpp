/*
 * Builds the updates pane as two sections, the updater's switches with an optional notice and an
 * explanation, then the version line with a check button, and keeps every control a mirror of
 * AppUpdater. The constructor builds both sections, connects the updater's change signals to
 * refresh, calls refresh once, and only then connects the controls back to the updater. refresh
 * sets each switch under a signal blocker, so showing a value never writes it back. showEvent
 * refreshes again, so the relative last-check time is current whenever the pane appears.
 */
#include "UI/Settings/UpdateSettingsView.h"

#include "Models/Timestamp.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/History/HistoryTimeFormat.h"
#include "Updates/AppUpdater.h"
#include "Updates/UpdateConfiguration.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr int kNoticeSymbolSide = 12;
constexpr int kVersionLineSpacing = 4;

// Sets the value and the enabled state without emitting toggled, so a switch that follows the
// updater never sends that same value back to it.
void showSwitch(QCheckBox *toggle, bool on, bool enabled)
{
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
}

} // namespace

// QUrl gives an empty host for an empty URL, and an empty host makes buildUpdatesSection leave the
// explanation out.
QString UpdateSettingsView::buildFeedHost()
{
    return QUrl(UpdateConfiguration::fromBuild().feedUrl).host();
}

QString UpdateSettingsView::explanation(const QString &feedHost)
{
    return QStringLiteral("O OVIX verifica ao abrir (depois de alguns segundos) e a cada hora enquanto aberto, sem "
                          "avisar se não há nada novo. As versões vêm de ")
           + feedHost
           + QStringLiteral(", assinadas; a atualização baixada é instalada quando o OVIX é encerrado.");
}

// Both moments become Timestamps before HistoryTimeFormat::relative words the gap, and `now` is a
// parameter so the text can be computed for any fixed moment.
QString UpdateSettingsView::lastCheckText(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date || !date->isValid())
        return QStringLiteral("Nenhuma verificação feita ainda.");
    return QStringLiteral("Última verificação: ")
           + HistoryTimeFormat::relative(Timestamp::fromDateTime(*date), Timestamp::fromDateTime(now));
}

// `now` defaults to the current UTC time; it is a public std::function, and refresh calls it on
// every pass.
UpdateSettingsView::UpdateSettingsView(AppUpdater &updater, const QString &feedHost, QWidget *parent)
    : SettingsForm(parent)
    , now([] { return QDateTime::currentDateTimeUtc(); })
    , m_updater(updater)
{
    setAccessibleName(kTitle);
    buildUpdatesSection(feedHost);
    buildVersionSection();

    // Any change to a setting or to whether a check can run rereads the whole pane.
    connect(&m_updater, &AppUpdater::automaticallyChecksChanged, this, &UpdateSettingsView::refresh);
    connect(&m_updater, &AppUpdater::checksOnLaunchChanged, this, &UpdateSettingsView::refresh);
    connect(&m_updater, &AppUpdater::automaticallyInstallsChanged, this, &UpdateSettingsView::refresh);
    // A check that ends lets the updater check again, and has a new date.
    connect(&m_updater, &AppUpdater::canCheckForUpdatesChanged, this, &UpdateSettingsView::refresh);
    refresh();

    // Connected only after the first refresh, and later refreshes pass through showSwitch's
    // blocker, so only changes made to a box outside refresh reach the updater.
    connect(m_automaticChecks, &QCheckBox::toggled, this, [this](bool on) { m_updater.setAutomaticallyChecks(on); });
    connect(m_checksOnLaunch, &QCheckBox::toggled, this, [this](bool on) { m_updater.setChecksOnLaunch(on); });
    connect(m_automaticInstalls, &QCheckBox::toggled, this,
            [this](bool on) { m_updater.setAutomaticallyInstalls(on); });
    connect(m_checkNow, &QPushButton::clicked, this, [this] { m_updater.checkForUpdates(); });
}

void UpdateSettingsView::buildUpdatesSection(const QString &feedHost)
{
    SettingsSection *updates = addSection(kTitle);
    // The notice row exists only when the updater reports a reason it is unavailable; otherwise
    // m_notice and m_noticeSymbol stay null, which changeEvent tests before recolouring.
    if (const std::optional<QString> reason = m_updater.unavailableReason()) {
        auto *row = new QWidget(updates);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        m_noticeSymbol = new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), kNoticeSymbolSide, row);
        // Set again with an explicit colour, the palette's placeholder text colour, which is the
        // colour changeEvent reapplies.
        m_noticeSymbol->set(QStringLiteral("exclamationmark.triangle"), kNoticeSymbolSide,
                            palette().color(QPalette::PlaceholderText));
        line->addWidget(m_noticeSymbol, 0, Qt::AlignVCenter);
        m_notice = settingsNote(*reason, row);
        line->addWidget(m_notice, 1, Qt::AlignVCenter);
        updates->addRow(row);
    }
    // The three switches are always created; refresh disables them when the updater is
    // unavailable.
    m_automaticChecks = updates->addToggle(QStringLiteral("Verificar automaticamente"));
    m_checksOnLaunch = updates->addToggle(QStringLiteral("Verificar ao abrir o OVIX"));
    m_automaticInstalls = updates->addToggle(QStringLiteral("Baixar e instalar automaticamente"));
    // Without a working updater or a named source the note would describe
    // checks that never run.
    if (m_updater.isAvailable() && !feedHost.isEmpty())
        m_explanation = updates->addNote(explanation(feedHost));
}

void UpdateSettingsView::buildVersionSection()
{
    SettingsSection *version = addSection(QStringLiteral("Versão"));
    auto *row = new QWidget(version);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(kVersionLineSpacing);
    m_version = new QLabel(m_updater.currentVersion().displayText(), row);
    // Plain text and selectable, so the version can be copied and no markup in it is interpreted.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(m_version);
    // Starts empty; the constructor's refresh fills it.
    m_lastCheck = settingsNote(QString(), row);
    m_lastCheck->setWordWrap(false); // one short line, never squeezed by the button
    texts->addWidget(m_lastCheck);
    line->addLayout(texts);
    line->addStretch(1);
    m_checkNow = new QPushButton(QStringLiteral("Verificar agora"), row);
    // Keeps the button from becoming the default button that Return presses when it takes focus
    // inside a dialog.
    m_checkNow->setAutoDefault(false);
    line->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    version->addRow(row);
    // The row takes the section's whole width, so the button stands at its
    // trailing edge.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void UpdateSettingsView::refresh()
{
    const bool available = m_updater.isAvailable();
    showSwitch(m_automaticChecks, m_updater.automaticallyChecks(), available);
    // Checking on launch depends on automatic checks: with updates available but automatic checks
    // off, this switch still shows its stored value but is disabled.
    showSwitch(m_checksOnLaunch, m_updater.checksOnLaunch(), available && m_updater.automaticallyChecks());
    showSwitch(m_automaticInstalls, m_updater.automaticallyInstalls(), available);
    // The button follows canCheckForUpdates alone, which also turns false while a check runs, not
    // isAvailable.
    m_checkNow->setEnabled(m_updater.canCheckForUpdates());
    m_lastCheck->setText(lastCheckText(m_updater.lastCheckDate(), now()));
}

void UpdateSettingsView::showEvent(QShowEvent *event)
{
    // Refreshed before the base handler, so the pane never appears with a last-check time computed
    // when it was built.
    refresh();
    SettingsForm::showEvent(event);
}

void UpdateSettingsView::changeEvent(QEvent *event)
{
    // The symbol's colour was read from the palette once, so a palette or enabled change would
    // otherwise leave it stale; the null test covers builds where updates work and no symbol was
    // made.
    if (m_noticeSymbol && (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange))
        m_noticeSymbol->set(QStringLiteral("exclamationmark.triangle"), kNoticeSymbolSide,
                            palette().color(QPalette::PlaceholderText));
    SettingsForm::changeEvent(event);
}

} // namespace ovix
