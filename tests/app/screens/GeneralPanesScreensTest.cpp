// The "Geral" and "Terminal" panes, each in a window of its own, on a real X
// server in the dark and the light theme, judged by the server's pictures.
#include "app/screens/XServer.h"

#include "Blocks/BlockPreferences.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/CursorPreview.h"
#include "UI/Settings/CursorSettingsView.h"
#include "UI/Settings/GeneralSettingsView.h"
#include "UI/Settings/SegmentedControl.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceViewFixture.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class TerminalAndGeneralPanesScreens : public SessionEnvironment, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        // The configuration folder is pointed into the test's home before reopenStandard is
        // called, so that call already sees the new XDG_CONFIG_HOME; each test runs once per theme
        // name given by GetParam.
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        UserDefaults::reopenStandard();
        ThemeStore::shared().useFixed(QString::fromLatin1(GetParam()));
        // A steady caret: the picture must not catch it hidden.
        CursorPreferences::shared().setBlink(CursorBlink::steady);
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the cursor preferences are reset first, and reopenStandard runs
        // only after the base teardown has run.
        CursorPreferences::shared().reset();
        SessionEnvironment::TearDown();
        UserDefaults::reopenStandard();
    }
};

TEST_P(TerminalAndGeneralPanesScreens, TheTerminalPaneShowsTheCaretInTheThemesColours)
{
    CursorSettingsView pane(CursorPreferences::shared(), RenderingPreferences::shared(), BlockPreferences::shared(),
                            ThemeStore::shared());
    pane.move(0, 0);
    pane.resize(620, 720);
    pane.show();
    const QImage picture = xserver::shoot(pane, QStringLiteral("terminal-pane-") + QString::fromLatin1(GetParam()));
    ASSERT_FALSE(picture.isNull());
    const ThemeTokens &tokens = ThemeStore::shared().tokens();
    CursorPreview *preview = pane.preview();
    // The caret rectangle is in the preview's coordinates; toAlignedRect rounds it outward to
    // whole pixels and the translation moves it into the pane's picture.
    const QRect caret = preview->caretRect().toAlignedRect().translated(preview->mapTo(&pane, QPoint(0, 0)));
    // The caret is shrunk by one pixel on each side to leave out its edge pixels, and 90% of the
    // rest must match the caret colour: a 10 × 20 caret leaves 8 × 18 = 144 pixels, and the
    // integer division asks for more than 129.
    EXPECT_GT(xserver::countNear(picture, caret.adjusted(1, 1, -1, -1), toQColor(tokens.caret)),
              (caret.width() - 2) * (caret.height() - 2) * 9 / 10);
    // A 30 px strip ending 10 px short of the preview's right edge, 4 px in from its top and
    // bottom, must be wholly the terminal background, clear of the caret.
    const QRect sample(preview->mapTo(&pane, QPoint(preview->width() - 40, 4)), QSize(30, preview->height() - 8));
    EXPECT_EQ(xserver::countNear(picture, sample, toQColor(tokens.background)), sample.width() * sample.height());
}

TEST_P(TerminalAndGeneralPanesScreens, TheGeneralPaneRaisesTheChosenTitleSize)
{
    ViewWorkspace workspace;
    GeneralSettingsView pane(*workspace);
    pane.move(0, 0);
    pane.resize(620, 560);
    pane.show();
    const QImage picture = xserver::shoot(pane, QStringLiteral("general-pane-") + QString::fromLatin1(GetParam()));
    ASSERT_FALSE(picture.isNull());
    // The chosen segment ("Médio") is raised in the base colour; the others
    // sit on the group's track.
    SegmentedControl *sizes = pane.titleSizePicker();
    // Each segment is sampled as a 2 px strip starting 2 px below its top edge and kept 8 px in
    // from both sides.
    const auto topStrip = [&](int index) {
        QAbstractButton *segment = sizes->segment(index);
        return QRect(segment->mapTo(&pane, QPoint(8, 2)), QSize(segment->width() - 16, 2));
    };
    // The expected colour comes from segment 1's own palette, the chosen segment, so the check
    // follows whatever base colour the theme gives it.
    const QColor base = sizes->segment(1)->palette().color(QPalette::Base);
    const QRect chosen = topStrip(1);
    EXPECT_EQ(xserver::countNear(picture, chosen, base), chosen.width() * chosen.height());
    EXPECT_EQ(xserver::countNear(picture, topStrip(0), base), 0);
}

// Every test above runs twice, once with the dark theme and once with the light theme.
INSTANTIATE_TEST_SUITE_P(Themes, TerminalAndGeneralPanesScreens, ::testing::Values("ovix-dark", "ovix-light"));

} // namespace
