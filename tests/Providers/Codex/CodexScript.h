#pragma once

// A CodexAssistant on the stand-in program in its script scenario, on a
// ManualClock, with the browser opener captured.

#include "Platform/UserDefaults.h"
#include "Providers/CodexAssistant.h"
#include "Providers/CodexProgram.h"
#include "Support/Clock.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

namespace ovix::test {

template <class T>
using Slot = std::shared_ptr<std::optional<T>>;

template <class T>
QCoro::Task<> fillSlot(QCoro::Task<T> task, Slot<T> slot)
{
    *slot = co_await std::move(task);
}

// Runs `task` on its own; its outcome lands in the returned slot.
template <class T>
Slot<T> launch(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    fillSlot(std::move(task), slot);
    return slot;
}

inline bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// One notification of the program.
inline QJsonObject note(const char *method, QJsonObject params)
{
    return QJsonObject{{QStringLiteral("method"), QString::fromLatin1(method)}, {QStringLiteral("params"), params}};
}

inline QJsonObject delta(const char *thread, const char *turn, const char *text)
{
    QJsonObject params{{QStringLiteral("threadId"), QString::fromLatin1(thread)},
                       {QStringLiteral("delta"), QString::fromUtf8(text)}};
    if (turn)
        params.insert(QStringLiteral("turnId"), QString::fromLatin1(turn));
    return note("item/agentMessage/delta", params);
}

inline QJsonObject completed(const char *thread, const char *turn, const char *status)
{
    return note("turn/completed",
                QJsonObject{{QStringLiteral("threadId"), QString::fromLatin1(thread)},
                            {QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QString::fromLatin1(turn)},
                                                                 {QStringLiteral("status"), QString::fromLatin1(status)}}}});
}

inline QJsonObject result(QJsonObject value)
{
    return QJsonObject{{QStringLiteral("result"), value}};
}

inline const QJsonObject kSignedIn{
    {QStringLiteral("account"), QJsonObject{{QStringLiteral("type"), QStringLiteral("chatgpt")}}}};
inline const QJsonObject kSignedOut{{QStringLiteral("account"), QJsonValue::Null}};

// What the stand-in program wrote to its log under `home`, one entry per line.
inline QList<QJsonObject> standInLog(const QString &home)
{
    QFile file(home + QStringLiteral("/stand-in.log"));
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

class CodexScriptTest : public ::testing::Test
{
protected:
    using Outcome = CodexAssistant::Outcome;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        home = folder.path() + QStringLiteral("/AssistantCodex");
        QDir().mkpath(home);
        QFile scenario(home + QStringLiteral("/scenario"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write("script");
        scenario.close();
        UserDefaults::standard().setValue(QString::fromLatin1(CodexProgram::kPathPreference),
                                          QStringLiteral(OVIX_CODEX_STAND_IN));
        Clock::install(&clock);
        assistant = std::make_unique<CodexAssistant>(home);
        assistant->openURL = [this](const QUrl &url, const std::function<void()> &) {
            opened.append(url);
            return openerWorks;
        };
        QObject::connect(assistant.get(), &CodexAssistant::statusChanged,
                         [this] { statuses.append(assistant->status()); });
    }
    void TearDown() override
    {
        assistant->shutdown();
        for (const qint64 pid : pids())
            EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
        assistant.reset();
        // Callers still waiting are resumed from the event loop; let them end.
        QCoreApplication::processEvents();
        Clock::install(nullptr);
        UserDefaults::standard().remove(QString::fromLatin1(CodexProgram::kPathPreference));
    }

    // The answers of the program, by method; read when a child starts.
    void script(const QJsonObject &steps)
    {
        QFile file(home + QStringLiteral("/script.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(steps).toJson(QJsonDocument::Compact));
    }

    QList<QJsonObject> log() const { return standInLog(home); }
    QList<qint64> pids() const
    {
        QList<qint64> found;
        for (const QJsonObject &entry : log()) {
            if (entry.value(u"event").toString() == u"start")
                found.append(entry.value(u"pid").toInteger());
        }
        return found;
    }
    qint64 lastPid() const { return pids().isEmpty() ? -1 : pids().back(); }
    // The requests the program received, oldest first, without the
    // handshake and the test's own steering.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : log()) {
            if (entry.value(u"event").toString() != u"received")
                continue;
            const QJsonObject message = QJsonDocument::fromJson(entry.value(u"line").toString().toUtf8()).object();
            const QString method = message.value(u"method").toString();
            if (message.contains(u"id") && method != u"initialize" && !method.startsWith(u"stand-in/"))
                found.append(message);
        }
        return found;
    }
    QStringList methods() const
    {
        QStringList found;
        for (const QJsonObject &message : requests())
            found.append(message.value(u"method").toString());
        return found;
    }
    std::optional<QJsonObject> paramsOf(const QString &method, int nth = 0) const
    {
        for (const QJsonObject &message : requests()) {
            if (message.value(u"method").toString() == method && nth-- == 0)
                return message.value(u"params").toObject();
        }
        return std::nullopt;
    }
    bool received(const QString &method) const { return methods().contains(method); }

    template <class T>
    T await(const Slot<T> &slot)
    {
        EXPECT_TRUE(waitUntil([&] { return slot->has_value(); }));
        return slot->value_or(T(Unexpected(CodexError::cancelled())));
    }

    // Has the program write these messages; returns once it did.
    void say(const QJsonArray &messages)
    {
        const auto done = launch(assistant->call(QStringLiteral("stand-in/say"),
                                                 QJsonObject{{QStringLiteral("messages"), messages}}, 30));
        ASSERT_TRUE(await(done).hasValue());
    }
    // Has the program answer its oldest held request of `method`.
    void answerHeld(const QString &method, const QJsonObject &value)
    {
        const auto done = launch(assistant->call(
            QStringLiteral("stand-in/answer"),
            QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("result"), value}}, 30));
        ASSERT_TRUE(await(done).hasValue());
    }

    ManualClock clock;
    QTemporaryDir folder;
    QString home;
    std::unique_ptr<CodexAssistant> assistant;
    QList<QUrl> opened;
    bool openerWorks = true;
    QStringList statuses;
};

} // namespace ovix::test
