#pragma once

#include "Account/AccountFakes.h"
#include "Account/AccountSignInMemory.h"
#include "Account/AccountStore.h"
#include "Platform/Announcer.h"
#include "Platform/UserDefaults.h"
#include "Theme/Theme.h"
#include "Theme/ThemeStore.h"

#include "support/EventLoop.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace ovix::test {

// A real account store over a backend that answers when the test says so,
// with preferences, a theme store and the announcements of its own.
struct AccountViewScene {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("preferences.json"))};
    std::shared_ptr<FakeAccountAPI> api = std::make_shared<FakeAccountAPI>();
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
    AccountStore account{api, tokens, defaults};
    ThemeStore themes{{Theme::fallback()}, defaults, [] { return false; }, [](std::optional<bool>) {}};
    AccountSignInMemory memory{defaults};
    QStringList announced;

    AccountViewScene()
    {
        Announcer::setHook([this](const QString &text) { announced << text; });
    }
    ~AccountViewScene()
    {
        // Nothing may stay suspended past the test.
        api->cancelOpen();
        tokens->releaseAll();
        QCoreApplication::processEvents();
        Announcer::setHook({});
    }

    static AccountUser user(const QString &email = QStringLiteral("ana@example.com"))
    {
        return AccountUser{QUuid::createUuidV5(QUuid(), email), email};
    }
    static AccountSession session(const QString &email = QStringLiteral("ana@example.com"))
    {
        return AccountSession{QStringLiteral("access"), QStringLiteral("refresh"),
                              QDateTime::currentDateTimeUtc().addSecs(3600), user(email)};
    }
    AccountStore::State::Kind kind() const { return account.state().kind; }
    const QString rememberKey = QString::fromLatin1(AccountSignInMemory::kRememberKey);
    const QString emailKey = QString::fromLatin1(AccountSignInMemory::kLastEmailKey);
};

// Shows `window` and makes it the active one, so focus tests mean something.
inline bool activate(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    return waitUntil([&] { return QApplication::activeWindow() == &window; });
}

} // namespace ovix::test
