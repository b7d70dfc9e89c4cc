#pragma once

#include "UI/Settings/SettingsForm.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ovix {

class AppUpdater;
class AssistantSymbolView;

// The "Atualizações" pane: the updater's three switches, a check on demand,
// the running version and when updates were last looked for. Everything
// shown belongs to the updater and follows its change signals; the switches
// write to it at once. A build without updates says so and disables what
// could not work. Main thread only; the updater outlives the pane.
class UpdateSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Atualizações");

    // `feedHost`: where this build's updates come from, named in the note;
    // empty without a feed.
    UpdateSettingsView(AppUpdater &updater, const QString &feedHost, QWidget *parent = nullptr);

    // The host of this build's update feed; empty when the build has none.
    static QString buildFeedHost();
    // The note that explains the switches, naming the feed's host.
    static QString explanation(const QString &feedHost);
    // "Nenhuma verificação feita ainda." without a date, else "Última
    // verificação: " and how long before `now` it was, in Brazilian
    // Portuguese whatever the system's language.
    static QString lastCheckText(const std::optional<QDateTime> &date, const QDateTime &now);

    // The present moment for the last-check line; the system's by default.
    std::function<QDateTime()> now;

    QLabel *notice() const { return m_notice; }
    QCheckBox *automaticChecksToggle() const { return m_automaticChecks; }
    QCheckBox *checksOnLaunchToggle() const { return m_checksOnLaunch; }
    QCheckBox *automaticInstallsToggle() const { return m_automaticInstalls; }
    // Null when the note is left out (no feed, or updates not configured).
    QLabel *explanationNote() const { return m_explanation; }
    QLabel *versionLine() const { return m_version; }
    QLabel *lastCheckLine() const { return m_lastCheck; }
    QPushButton *checkNowButton() const { return m_checkNow; }

    // Reads the updater again: switches, their enabled states, the button
    // and the last-check line.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUpdatesSection(const QString &feedHost);
    void buildVersionSection();

    AppUpdater &m_updater;
    QLabel *m_notice = nullptr;
    AssistantSymbolView *m_noticeSymbol = nullptr;
    QCheckBox *m_automaticChecks = nullptr;
    QCheckBox *m_checksOnLaunch = nullptr;
    QCheckBox *m_automaticInstalls = nullptr;
    QLabel *m_explanation = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_lastCheck = nullptr;
    QPushButton *m_checkNow = nullptr;
};

} // namespace ovix
