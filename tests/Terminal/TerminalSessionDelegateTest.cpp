#include "Support/Clock.h"
#include "Terminal/SessionFixture.h"
#include "Terminal/TerminalSession.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <memory>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

Profile profileNamed(const QString &name)
{
    return {QUuid::createUuid(), name, QStringLiteral("/"), QString(), QStringLiteral("/bin/bash"),
            {AssistantProvider{}, {}}, false, 13};
}

struct DelegateFixture : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<TerminalSession> session;
    void SetUp() override
    {
        Clock::install(&clock);
        session = std::make_unique<TerminalSession>(QUuid::createUuid(), profileNamed(QStringLiteral("Local")));
    }
    void TearDown() override
    {
        session.reset();
        Clock::install(nullptr);
    }
};

TEST_F(DelegateFixture, TitlesFallBackToTheProfileName)
{
    session->setTitle(QStringLiteral("vim main.cpp"));
    EXPECT_EQ(session->title(), QStringLiteral("vim main.cpp"));
    session->setTitle(QStringLiteral(" \n\t"));
    EXPECT_EQ(session->title(), QStringLiteral("Local"));
}

TEST_F(DelegateFixture, ClipboardWritesAreCleanedAndNoticedForTwoSeconds)
{
    session->clipboardCopy(QByteArray("\t\n\x1b\rab"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\t\nab"));
    EXPECT_EQ(session->transientNotice(), QStringLiteral("Programa copiou 4 caracteres para o clipboard"));
    clock.advance(1500ms);
    session->openLink(QStringLiteral("javascript:alert(1)"), {});
    EXPECT_EQ(session->transientNotice(),
              QStringLiteral("Link bloqueado: só http, https, mailto e arquivos existentes abrem"));
    clock.advance(1500ms); // the first notice's time is up, but the second one stays
    EXPECT_TRUE(session->transientNotice().has_value());
    clock.advance(500ms);
    EXPECT_FALSE(session->transientNotice().has_value());
}

// A program's clipboard write goes the whole way: printf in a real shell,
// the pseudo-terminal, the stream adapter, the engine and the policy. Exactly
// 1 MiB lands on the clipboard; one byte more leaves it alone, silently.
using ProgramClipboard = ovix::test::SessionEnvironment;

TEST_F(ProgramClipboard, WritesUpToOneMebibyteLandFromARealShell)
{
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();

    struct Case {
        qsizetype bytes;
        bool lands;
    };
    for (const Case c : {Case{1048576, true}, Case{1048577, false}}) {
        SCOPED_TRACE(c.bytes);
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        QByteArray payload(c.bytes, 'a');
        for (qsizetype i = 0; i < c.bytes; ++i)
            payload[i] = char('a' + i % 26);
        QFile file(homePath(QStringLiteral("clip.b64")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(payload.toBase64());
        file.close();

        // The report of the next prompt follows the write in the stream, so
        // the write has been handled when the record arrives.
        ASSERT_TRUE(run(*session, QStringLiteral("printf '\\033]52;c;%s\\a' \"$(cat clip.b64)\"")));
        if (c.lands) {
            EXPECT_TRUE(QGuiApplication::clipboard()->text() == QString::fromLatin1(payload))
                << "clipboard holds " << QGuiApplication::clipboard()->text().size() << " characters";
            EXPECT_EQ(session->transientNotice(), QStringLiteral("Programa copiou 1048576 caracteres para o clipboard"));
            m_clock.advance(2s);
        } else {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
            EXPECT_FALSE(session->transientNotice().has_value());
        }
    }
}

} // namespace
