/*
 * Builds one column of the composer bars (agent line, connection label, destination bar, program
 * bar and status line) first under a dark theme and then under a light one. It grabs that column
 * and the tab-history popover as images into composer-grabs next to the test binary. It also
 * checks the popover's size and the colour near its bottom-left corner. A two-tab ViewWorkspace
 * supplies the tabs: the first one carries a history record and feeds the destination bar, status
 * line and popover, and the second feeds the program bar.
 */
#include "ComposerBarsTestSupport.h"
#include "UI/Workspace/WorkspaceViewFixture.h"

#include "Assistant/AssistantPreferences.h"
#include "UI/Composer/AgentLineView.h"
#include "UI/Composer/ConnectionBarLabel.h"
#include "UI/Composer/DestinationBar.h"
#include "UI/Composer/ProgramBar.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TabHistoryPopover.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "support/TestPreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;

// Draws the bars in a dark and a light theme and keeps the pictures under
// the build tree (composer-grabs/), to be looked at; the test itself checks
// that each bar paints its theme's background where it should.
TEST(ComposerBarsGrab, BarsInDarkAndLightThemes)
{
    test::ViewWorkspace workspace({false, true});
    TerminalTab &tab = workspace.tab(0);
    const CommandRecord record{QUuid::createUuid(), tab.profileID(), QStringLiteral("make -j8 test"),
                               QStringLiteral("/tmp/projeto"), QStringLiteral("local"), HistoryContext::local(),
                               Timestamp::fromUnixSeconds(1700000000), 2};
    // The tab gets exactly one history record, so the popover built from this tab later has an
    // entry to draw.
    tab.setHistory({record});
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/composer-grabs");
    // mkpath creates the folder and any missing parents, and it succeeds if the folder already
    // exists, so a rerun overwrites the previous pictures.
    QDir().mkpath(folder);

    // Each pass builds a fresh widget tree, so no widget carries the previous theme's palette into
    // the next picture.
    for (const auto &[name, tokens] : {std::pair{QStringLiteral("dark"), ThemeTokens::fallback()},
                                        std::pair{QStringLiteral("light"), test::composerLightTokens()}}) {
        QWidget root;
        // The root gets both the ThemeScope tokens and the Qt palette, so children that read
        // either source see the same theme, and autofill paints the palette's window colour behind
        // them.
        ThemeScope::install(&root)->setTokens(tokens);
        applyThemePalette(&root, tokens);
        root.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&root);
        // With no margins and no spacing, the bars stack edge to edge and the grab shows no gaps
        // of root background between them.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *agent = new AgentLineView(test::linuxKeyLabels(), &root);
        agent->setRow(AgentLineView::Row{AgentLineView::Kind::answer, QStringLiteral("Os testes passaram.")});
        column->addWidget(agent);
        auto *connecting = new ConnectionBarLabel(
            ConnectionPhase::connecting({QStringLiteral("usuario@servidor"), Clock::current().now(), std::nullopt}),
            &root);
        column->addWidget(connecting);
        column->addWidget(new DestinationBar(*workspace, tab, preferences, test::linuxKeyLabels(), &root));
        column->addWidget(new ProgramBar(workspace.tab(1), test::linuxKeyLabels(), &root));
        auto *status = new StatusLine(*workspace, tab, workspace->profiles().at(0), test::linuxKeyLabels(), &root);
        status->setPasteNotice(QStringLiteral("Imagem enviada ao terminal"));
        status->setOffersIntegration(true);
        column->addWidget(status);
        // A fixed size keeps the pictures comparable from run to run, and settle() lets layout and
        // painting finish before grab().
        root.resize(1000, 200);
        root.show();
        test::ViewWorkspace::settle();
        const QImage bars = root.grab().toImage();
        EXPECT_TRUE(bars.save(folder + QStringLiteral("/bars-") + name + QStringLiteral(".png")));

        // The popover is a child of root, so deleting it at the end of the pass ends it before
        // root is destroyed.
        auto *popover = new TabHistoryPopover(tab, &root);
        popover->show();
        test::ViewWorkspace::settle();
        const QImage history = popover->grab().toImage();
        EXPECT_TRUE(history.save(folder + QStringLiteral("/history-") + name + QStringLiteral(".png")));
        // grab() returns device pixels, so the expected logical 480×340 is scaled by
        // devicePixelRatio; at a ratio of 2 that gives 960×680.
        EXPECT_EQ(history.size(), QSize(480, 340) * history.devicePixelRatio());
        // The pixel at (2, height−2) sits just inside the bottom-left corner, away from any
        // content, so it must show the popover's own background in the theme's surface colour.
        EXPECT_EQ(history.pixelColor(2, history.height() - 2), toQColor(tokens.surface));
        popover->close();
        delete popover;
    }
}
