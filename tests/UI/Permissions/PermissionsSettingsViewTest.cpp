// The Permissões pane's "Abrir no gerenciador de arquivos" over the system's
// own opener, with xdg-open stand-ins on PATH: what the opener says after it
// started reaches the pane, for the attempt and the state it speaks of.
#include "UI/Permissions/PermissionsSettingsView.h"

#include "Permissions/PermissionsModel.h"
#include "Permissions/SystemPermissionBackend.h"
#include "Platform/Desktop.h"
#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "support/DesktopStandIn.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

namespace ovix::test {
namespace {
// Its own names: the test executable is built in unity batches.
namespace paneopening {

using Opener = DesktopStandIn::Opener;

constexpr auto kDisk = PermissionItem::fullDiskAccess;

const QString kOpenFolder = QStringLiteral("Abrir no gerenciador de arquivos");
const QString kDiskHint = QStringLiteral(
    "Libere a leitura dessas pastas para o seu usuário em Propriedades › Permissões, no gerenciador de arquivos.");
const QString kGaveUp = QStringLiteral("Não foi possível abrir a pasta: o gerenciador de arquivos informou uma falha.");
const QString kNothingTook =
    QStringLiteral("Não foi possível abrir a pasta: nenhum gerenciador de arquivos desta sessão respondeu.");

// A model over the system backend whose one personal folder is refused until
// the test grants it; the monitor's clock never moves.
class PermissionsSettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(&m_clock);
        ASSERT_TRUE(QDir().mkpath(m_refused));
        auto backend = std::make_unique<SystemPermissionBackend>();
        backend->personalFolders = [this] { return QStringList{m_refused}; };
        backend->listFolder = [this](const QString &) -> Expected<void, ChainedError> {
            if (m_granted)
                return {};
            return Unexpected(ChainedError::other(0, QStringLiteral("recusada"), ChainedError::posix(EACCES)));
        };
        m_model = std::make_unique<PermissionsModel>(std::move(backend), m_defaults, std::chrono::seconds(2));
        ASSERT_EQ(m_model->fullDiskAccess(), PermissionStatus::denied);
    }

    void TearDown() override
    {
        // Every opener has reported before the model goes.
        EXPECT_TRUE(waitUntil(DesktopStandIn::settled));
        m_model.reset();
        Clock::install(nullptr);
    }

    std::unique_ptr<PermissionsSettingsView> makePane()
    {
        auto pane = std::make_unique<PermissionsSettingsView>(*m_model);
        pane->show();
        return pane;
    }

    // Presses the opener and checks it did not wait for xdg-open's end.
    static void press(PermissionsSettingsView &pane)
    {
        QPushButton &button = pane.actionButton(kDisk);
        ASSERT_TRUE(button.isVisible());
        ASSERT_EQ(button.text(), kOpenFolder);
        button.click();
        EXPECT_FALSE(DesktopStandIn::settled()) << "the opener's end comes later, through the event loop";
        EXPECT_EQ(pane.openFailure(kDisk), QString()) << "an attempt starts with nothing to say";
    }

    void grant()
    {
        m_granted = true;
        m_model->refreshFullDiskAccess();
        ASSERT_EQ(m_model->fullDiskAccess(), PermissionStatus::granted);
    }

    ManualClock m_clock;
    QTemporaryDir m_folder;
    QString m_refused = m_folder.filePath(QStringLiteral("Documentos"));
    bool m_granted = false;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<PermissionsModel> m_model;
};

TEST_F(PermissionsSettingsViewTest, AnOpenerThatGivesUpAfterStartingSaysSoUnderItsButton)
{
    {
        const DesktopStandIn nothing(Opener::none);
        if (Desktop::canOpenFolders())
            GTEST_SKIP() << "a file manager answers on this session's bus";
        EXPECT_FALSE(makePane()->actionButton(kDisk).isVisible()) << "nothing to open it with, no button";
    }
    const struct {
        const char *name;
        Opener opener;
        QString failure;
    } cases[] = {
        {"an opener that succeeds", Opener::succeeds, {}},
        {"an opener that fails", Opener::fails, kGaveUp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopStandIn desktop(c.opener);
        auto pane = makePane();
        press(*pane);
        ASSERT_TRUE(waitUntil([&] { return desktop.opened().size() == 1 && DesktopStandIn::settled(); }));
        EXPECT_EQ(desktop.opened(), QStringList{m_refused}) << "the refused folder itself";
        EXPECT_EQ(pane->openFailure(kDisk), c.failure);
        EXPECT_EQ(pane->note(kDisk), kDiskHint) << "the hint stays beside the failure";
    }
}

TEST_F(PermissionsSettingsViewTest, OnlyTheLatestAttemptInTheCurrentStateSpeaks)
{
    if (const DesktopStandIn nothing(Opener::none); Desktop::canOpenFolders())
        GTEST_SKIP() << "a file manager answers on this session's bus";
    std::optional<DesktopStandIn> failing(std::in_place, Opener::fails);
    auto pane = makePane();
    press(*pane);
    ASSERT_TRUE(waitUntil([&] { return !pane->openFailure(kDisk).isEmpty(); }));
    EXPECT_EQ(pane->openFailure(kDisk), kGaveUp);

    // A failing attempt still running when a working one starts: the later
    // one holds the pane.
    press(*pane);
    {
        const DesktopStandIn working(Opener::succeeds);
        press(*pane);
        ASSERT_TRUE(waitUntil([&] {
            return failing->opened().size() == 2 && working.opened().size() == 1 && DesktopStandIn::settled();
        }));
        EXPECT_EQ(pane->openFailure(kDisk), QString());
    }

    // The status changes while a failing attempt runs: its failure spoke of
    // the state before, and so does the one already shown.
    press(*pane);
    ASSERT_TRUE(waitUntil([&] { return DesktopStandIn::settled(); }));
    ASSERT_EQ(pane->openFailure(kDisk), kGaveUp);
    press(*pane);
    grant();
    EXPECT_EQ(pane->openFailure(kDisk), QString());
    ASSERT_TRUE(waitUntil([&] { return failing->opened().size() == 4 && DesktopStandIn::settled(); }));
    EXPECT_EQ(pane->openFailure(kDisk), QString());
    EXPECT_EQ(pane->note(kDisk), QString());

    // A pane gone before its opener reports hears nothing.
    press(*pane);
    pane.reset();
    ASSERT_TRUE(waitUntil([&] { return failing->opened().size() == 5 && DesktopStandIn::settled(); }));

    // An opener gone between the button and the press: said at once.
    pane = makePane();
    failing.reset();
    const DesktopStandIn nothing(Opener::none);
    pane->actionButton(kDisk).click();
    EXPECT_EQ(pane->openFailure(kDisk), kNothingTook);
}

} // namespace paneopening
} // namespace
} // namespace ovix::test
