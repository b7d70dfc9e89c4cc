#pragma once

// The settings window over a real workspace: a data folder of its own whose
// saved state holds two local profiles ("Casa" with a tab, selected, and
// "Obra" with none), a real history file, a manual completion store beside
// it, real folders and shells, and an updater without a framework.
#include "History/CustomCompletionStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/SettingsView.h"
#include "Updates/AppUpdater.h"
#include "Workspace/SavedWorkspace.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspacePersistence.h"
#include "support/EventLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ovix::test {

inline Profile settingsProfile(const QString &name, const QString &directory)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.directory = directory;
    profile.shell = QStringLiteral("/bin/bash");
    profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
    profile.saveHistory = true;
    profile.fontSize = 14;
    return profile;
}

struct SettingsScene {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("preferences.json"))};
    AppUpdater updater{AppVersion{}, nullptr, defaults};
    Profile home;
    Profile work;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<CustomCompletionStore> completions;
    std::unique_ptr<SettingsView> view;

    SettingsScene()
    {
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
        QDir(folder.path()).mkpath(QStringLiteral("casa"));
        QDir(folder.path()).mkpath(QStringLiteral("obra"));
        home = settingsProfile(QStringLiteral("Casa"), folder.filePath(QStringLiteral("casa")));
        work = settingsProfile(QStringLiteral("Obra"), folder.filePath(QStringLiteral("obra")));
        SavedWorkspace saved;
        saved.profiles = {home, work};
        SavedTab tab;
        tab.id = QUuid::createUuid();
        tab.profileID = home.id;
        tab.directory = home.directory;
        saved.tabs = {tab};
        saved.selectedTabID = tab.id;
        saved.showAssistant = false;
        EXPECT_TRUE(WorkspacePersistence(folder.path()).save(saved));
        workspace = std::make_unique<Workspace>(folder.path(), false, true);
        completions = std::make_unique<CustomCompletionStore>(folder.filePath(CustomCompletionStore::kFileName));
        workspace->customCompletions = completions.get();
        view = std::make_unique<SettingsView>(*workspace, updater);
    }

    ~SettingsScene()
    {
        view.reset();
        workspace.reset();
        settle();
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
    }

    SettingsView &operator*() const { return *view; }
    SettingsView *operator->() const { return view.get(); }

    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Shows the window as the application does, and lets it settle.
    void open()
    {
        view->show();
        settle();
    }

    // An edit of the draft as the controls make it.
    void edit(const std::function<void(Profile &)> &change)
    {
        Profile draft = view->draft();
        change(draft);
        view->setDraft(draft);
    }

    // A file in the data folder, executable or not.
    QString file(const QString &name, bool executable)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\n");
        out.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        out.setPermissions(permissions);
        return path;
    }

    static SettingsSelection profile(const Profile &profile) { return SettingsSelection::profile(profile.id); }
};

// The answers of a question, in order.
inline QStringList answers(const QMessageBox *question)
{
    QStringList titles;
    for (const QAbstractButton *button : question->buttons())
        titles << button->text();
    return titles;
}

// Clicks the answer titled `title`; false when there is none.
inline bool answer(QMessageBox *question, const QString &title)
{
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == title) {
            button->click();
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            return true;
        }
    }
    return false;
}

} // namespace ovix::test
