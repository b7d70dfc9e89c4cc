#include "Support/Clock.h"
#include "Terminal/TerminalSession.h"

#include <gtest/gtest.h>

#include <QClipboard>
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

} // namespace
