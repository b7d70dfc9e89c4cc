// Main windows on a real X server, judged by the server's own pictures: the
// tab strip's chips, a coloured tab, a window label, a notice, and a tab torn
// out of its window. Each picture is kept in the build tree.
#include "app/screens/XServer.h"

#include "Terminal/SessionFixture.h"
#include "Account/AccountStore.h"
#include "Theme/ThemeStore.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/NoticeToast.h"
#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabStrip.h"
#include "UI/Workspace/WindowTitleButton.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/MainWindow.h"

#include "History/CustomCompletionStore.h"
#include "Terminal/OVIXTerminalView.h"
#include "UI/Composer/ComposerTransition.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/ProgramBar.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/History/AutocompleteHistoryList.h"
#include "UI/History/AutocompleteHistoryModel.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/Assistant/AssistantSettingsView.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/SettingsView.h"
#include "app/TabDrag.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTableView>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Each test gets a fresh Application with a fixed dark theme and sessions whose home,
// configuration and runtime files live inside the test environment.
class WindowScreens : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        // The runtime directory is limited to its owner, as the XDG base directory rules require
        // of `XDG_RUNTIME_DIR`.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        // One theme for every picture, whatever the desktop prefers.
        ThemeStore::shared().useFixed(QStringLiteral("ovix-dark"));
        // The application is built after the theme is fixed, so its first windows already use the
        // dark theme.
        m_application = std::make_unique<app::Application>();
    }
    void TearDown() override
    {
        // Windows are destroyed before the shared theme is returned to automatic and before the
        // base environment goes.
        m_application.reset();
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }

    // A window with `tabs` tabs at the screen's top-left corner, its selected
    // tab at the prompt.
    app::MainWindow &openWindow(int tabs)
    {
        app::MainWindow &window = *m_application->openWindow();
        window.move(0, 0);
        // Tabs are added only while there are fewer than asked for, so asking for no more than the
        // window opens with adds none.
        while (window.workspace().tabs().size() < tabs)
            window.workspace().newTab();
        // This is an EXPECT because the function returns a reference; only the selected tab's
        // session is waited on.
        EXPECT_TRUE(window.session() && waitForPrompt(*window.session()));
        return window;
    }

    // Where `widget` lies in its window's picture.
    static QRect area(const QWidget &widget)
    {
        // Coordinates are measured from the window frame's top-left corner, the same origin as
        // SettingsScreens uses.
        return {widget.mapToGlobal(QPoint(0, 0)) - widget.window()->frameGeometry().topLeft(), widget.size()};
    }

    // A chip's fill, read beside its icon at mid height.
    static QColor chipFill(const QImage &picture, const TabChip &chip)
    {
        // The fill is read 4 pixels in from the chip's left edge at its vertical centre.
        const QRect box = area(chip);
        return picture.pixelColor(box.left() + 4, box.center().y());
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<app::Application> m_application;
};

TEST_F(WindowScreens, ThreeTabsStandSideBySideWithTheSelectedOneFilled)
{
    app::MainWindow &window = openWindow(3);
    Workspace &workspace = window.workspace();
    // The middle tab is selected, so selected and unselected chips are both checked on either side
    // of it.
    workspace.selectTab(workspace.tabs()[1]->id());
    const QImage picture = xserver::shoot(window, QStringLiteral("three-tabs"));
    const ThemeTokens tokens = ThemeScope::tokensFor(&window);
    // Selected and chrome fills must differ, or every chip would pass either expectation.
    ASSERT_FALSE(xserver::near(toQColor(tokens.surfaceSelected), toQColor(tokens.chrome)));

    // The selected tab's terminal has the page to itself, down to the bars.
    const QWidget &container = *window.session()->terminalView()->parentWidget();
    const QRect bars = area(*window.tabContent()->bottomBar());
    // `QRect::bottom()` is top + height − 1, so the +1 makes this demand that the container end
    // exactly where the bars begin, with no gap.
    EXPECT_EQ(area(container).bottom() + 1, bars.top());

    const QRect strip = area(window.tabStrip());
    QRect previous;
    // Chips must share a top and each must start past the previous one's right edge: left to
    // right, without overlap.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const TabChip &chip = *window.tabStrip().chip(workspace.tabs()[index]->id());
        const QRect box = area(chip);
        EXPECT_TRUE(strip.contains(box));
        if (index > 0) {
            EXPECT_EQ(box.top(), previous.top());
            EXPECT_GT(box.left(), previous.right()) << "left to right, apart";
        }
        previous = box;
        // Only index 1, the tab selected above, expects the selected fill.
        const QColor expected = toQColor(index == 1 ? tokens.surfaceSelected : tokens.chrome);
        EXPECT_TRUE(xserver::near(chipFill(picture, chip), expected)) << chipFill(picture, chip).name().toStdString();
    }
}

TEST_F(WindowScreens, ARenamedColouredTabIsFilledWithItsLabelColour)
{
    app::MainWindow &window = openWindow(2);
    Workspace &workspace = window.workspace();
    const QUuid named = workspace.tabs()[0]->id();
    const QUuid other = workspace.tabs()[1]->id();
    workspace.renameTab(named, QStringLiteral("Produção"));
    // The named tab is green and selected, the other purple and unselected, so the palette's fill
    // is checked for both states.
    workspace.setColor(LabelColor::green, named);
    workspace.setColor(LabelColor::purple, other);
    workspace.selectTab(named);
    const QImage picture = xserver::shoot(window, QStringLiteral("coloured-tab"));
    const LabelPalette palette{ThemeScope::tokensFor(&window)};

    EXPECT_EQ(window.tabStrip().chip(named)->shownTitle(), "Produção");
    const QColor selected = chipFill(picture, *window.tabStrip().chip(named));
    EXPECT_TRUE(xserver::near(selected, toQColor(palette.chipFill(LabelColor::green, true))))
        << selected.name().toStdString();
    const QColor unselected = chipFill(picture, *window.tabStrip().chip(other));
    EXPECT_TRUE(xserver::near(unselected, toQColor(palette.chipFill(LabelColor::purple, false))))
        << unselected.name().toStdString();
}

TEST_F(WindowScreens, AWindowLabelNamesTheTitleAndTintsTheToolbar)
{
    app::MainWindow &window = openWindow(1);
    window.workspace().renameWindow(QStringLiteral("Cliente X"));
    window.workspace().setWindowColor(LabelColor::blue);
    const QImage picture = xserver::shoot(window, QStringLiteral("window-label"));
    const ThemeTokens tokens = ThemeScope::tokensFor(&window);
    const LabelPalette palette{tokens};

    EXPECT_EQ(window.windowTitle(), "Cliente X");
    auto *button = window.findChild<WindowTitleButton *>();
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->shownName(), "Cliente X");
    // The name sits on its capsule: a run of the capsule's fill across the
    // button's middle.
    const QRect title = area(*button);
    // A one-pixel-high row across the button's middle must hold at least 20 pixels of the
    // capsule's fill.
    EXPECT_GE(xserver::countNear(picture, QRect(title.left(), title.center().y(), title.width(), 1),
                                 toQColor(palette.titleChipFill(LabelColor::blue))),
              20);

    // Beside the title, the toolbar's own background carries the tint.
    const QRect toolBar = area(*window.findChild<QToolBar *>());
    const QColor tint = toQColor(palette.toolbar(LabelColor::blue));
    // The tint must differ from the chrome, or the check beside the title would prove nothing.
    ASSERT_FALSE(xserver::near(tint, toQColor(tokens.chrome)));
    // This samples 12 pixels right of the title at the toolbar's mid height, with a tight
    // tolerance of 3.
    const QColor beside = picture.pixelColor(title.right() + 12, toolBar.center().y());
    EXPECT_TRUE(xserver::near(beside, tint, 3)) << beside.name().toStdString() << " " << tint.name().toStdString();

    // And the tab strip's top edge carries the label's stripe.
    const QRect strip = area(window.tabStrip());
    // The stripe is read on the strip's top row at its horizontal centre.
    const QColor stripe = picture.pixelColor(strip.center().x(), strip.top());
    EXPECT_TRUE(xserver::near(stripe, toQColor(palette.mark(LabelColor::blue)))) << stripe.name().toStdString();
}

TEST_F(WindowScreens, ANoticeTakesItsOwnRoomAboveTheTerminalInItsWarningColour)
{
    app::MainWindow &window = openWindow(1);
    window.workspace().post(QStringLiteral("Não foi possível salvar o estado da janela."), Notice::Severity::warning,
                            Notice::Source::persistence);
    auto *toast = window.findChild<NoticeToast *>();
    ASSERT_TRUE(toast && toast->isVisible());
    const QImage picture = xserver::shoot(window, QStringLiteral("notice"));
    const ThemeTokens tokens = ThemeScope::tokensFor(&window);

    const QRect box = area(*toast);
    // The bar is the toast's area inset by `kOuterSide` on both sides and `kOuterTop` from the
    // top, `kBarHeight` high.
    const QRect bar(box.left() + NoticeToast::kOuterSide, box.top() + NoticeToast::kOuterTop,
                    box.width() - 2 * NoticeToast::kOuterSide, NoticeToast::kBarHeight);
    const QRect terminal = area(*window.session()->terminalView());
    // The terminal must begin at or below the toast's bottom, so the toast never covers its first
    // row.
    EXPECT_GE(terminal.top(), box.bottom()) << "the terminal's first row stays in sight";
    ASSERT_FALSE(xserver::near(toQColor(tokens.chrome), toQColor(tokens.background)));
    // The fill is sampled three quarters along the bar, away from the severity mark at its start.
    const QColor fill = picture.pixelColor(bar.left() + bar.width() * 3 / 4, bar.center().y());
    EXPECT_TRUE(xserver::near(fill, toQColor(tokens.chrome))) << fill.name().toStdString();
    // The severity mark at the bar's leading end, a 13-point triangle.
    EXPECT_GE(xserver::countNear(picture, QRect(bar.topLeft(), QSize(40, bar.height())), toQColor(tokens.warning)),
              12);
}

TEST_F(WindowScreens, ATabDraggedOutOfTheWindowOpensWhereItIsDropped)
{
    app::MainWindow &source = openWindow(2);
    // The drop arithmetic needs the server's own geometry, so the test waits until the server
    // shows the window viewable at exactly this rect.
    source.setGeometry(0, 0, 800, 520);
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = xserver::window(quint32(source.winId()));
        return shown && shown->viewable && shown->geometry == QRect(0, 0, 800, 520);
    }));
    xserver::shoot(source, QStringLiteral("tear-out-before"));
    const QUuid leaving = source.workspace().tabs()[1]->id();
    const TabChip &chip = *source.tabStrip().chip(leaving);

    // Pressed on the chip, pulled past the start distance, then out of the
    // window onto the empty screen, where a window of the source's size fits
    // with the grabbed point under the pointer.
    QWindow *handle = source.windowHandle();
    // The grab point is the chip's centre in window coordinates, the coordinates the QTest mouse
    // calls take.
    const QPoint grab = chip.mapTo(&source, chip.rect().center());
    const QPoint drop(900, 460);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    // Moving 2 pixels past the start distance is what turns the press into a drag.
    QTest::mouseMove(handle, grab + QPoint(app::TabDrop::kStartDistance + 2, 0));
    // The drop point is a screen position, so it is mapped into the window's coordinates for the
    // move and the release.
    QTest::mouseMove(handle, handle->mapFromGlobal(drop));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(drop));

    ASSERT_EQ(m_application->windows().size(), 2);
    app::MainWindow &torn = *m_application->windows().last();
    ASSERT_EQ(torn.workspace().tabs().size(), 1);
    EXPECT_EQ(torn.workspace().tabs()[0]->id(), leaving);
    EXPECT_EQ(source.workspace().tabs().size(), 1);
    xserver::shoot(torn, QStringLiteral("tear-out-after"));
    const auto shown = xserver::window(quint32(torn.winId()));
    ASSERT_TRUE(shown && shown->viewable);
    // The grabbed point stays under the pointer. For example, a grab at (300, 20) with the drop at
    // (900, 460) puts the new window at (600, 440), 800×520.
    EXPECT_EQ(shown->geometry, QRect(drop - grab, QSize(800, 520)));
}

} // namespace

namespace {

// Commands run in the window's bash land in the history; the settings pane
// lists them above the manual commands, each list drawing its rows' text.
TEST_F(WindowScreens, TheHistoryPaneListsWhatRanAndTheManualCommands)
{
    app::MainWindow &window = openWindow(1);
    TerminalSession &session = *window.session();
    QWidget *editor = window.tabContent()->composer()->hosted();
    // A command counts as run once any block with exactly that text has finished.
    const auto finished = [&session](const QString &command) {
        const QList<Block> blocks = session.blocks();
        return std::any_of(blocks.begin(), blocks.end(),
                           [&](const Block &block) { return block.isFinished() && block.command == command; });
    };
    for (const QString &command : {QStringLiteral("echo primeiro"), QStringLiteral("printf 'segundo\\n'")}) {
        QTest::keyClicks(editor, command);
        QTest::keyClick(editor, Qt::Key_Return);
        // The next command is typed only once the shell is ready again; on failure, the terminal's
        // text is printed.
        ASSERT_TRUE(drive([&] { return finished(command) && session.isShellReady(); })) << viewText(session).toStdString();
    }
    ASSERT_TRUE(window.workspace().customCompletions);
    // A manual command with a description is added, so the command table has a row to draw.
    window.workspace().customCompletions->add(QStringLiteral("docker compose up -d"), QStringLiteral("Subir os serviços"));

    // The pane is requested before settings opens, so the window opens on it.
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(SettingsSelection::Kind::autocomplete));
    ASSERT_TRUE(m_application->openSettings);
    m_application->openSettings();
    SettingsView *settings = m_application->settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->autocompletePane());
    AutocompleteSettingsView &pane = *settings->autocompletePane();
    // The history is filled asynchronously, so the test drives events until both commands are
    // listed.
    ASSERT_TRUE(drive([&] { return pane.history().entries().size() == 2; })) << pane.history().entries().size();
    settings->move(0, 0);
    const QImage picture = xserver::shoot(*settings, QStringLiteral("history-pane"));
    const QColor text = settings->palette().color(QPalette::Text);
    // Each list's viewport needs at least 60 pixels near the text colour, at tolerance 48, as the
    // sign that its rows' text is drawn.
    EXPECT_GE(xserver::countNear(picture, area(*pane.historyList()->table()->viewport()), text, 48), 60)
        << "the two commands that ran";
    EXPECT_GE(xserver::countNear(picture, area(*pane.commandTable()->viewport()), text, 48), 60)
        << "the manual command";
}

// The input bar, the program bar and an ended session's status line, in the
// dark and the light theme: each drawn in the theme's own colours.
class InputBarScreens : public WindowScreens
{
protected:
    static const QString &theme(int index)
    {
        // Index 0 is dark and 1 is light; the tests pass only 0 or 1.
        static const QString ids[] = {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")};
        return ids[index];
    }
};

TEST_F(InputBarScreens, TheBarDrawsTheGhostOfAManualCommandAfterWhatWasTyped)
{
    app::MainWindow &window = openWindow(1);
    ASSERT_TRUE(window.workspace().customCompletions);
    window.workspace().customCompletions->add(QStringLiteral("git status --short"), QString());
    QWidget *editor = window.tabContent()->composer()->hosted();
    QTest::keyClicks(editor, QStringLiteral("git st"));
    // Typing "git st" against "git status --short" leaves "atus --short" as the suggestion.
    ASSERT_EQ(window.workspace().selectedTab()->suggestion(), QStringLiteral("atus --short"));
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        // The theme is switched on the live window, with one picture per theme.
        ThemeStore::shared().useFixed(theme(index));
        const QImage picture = xserver::shoot(window, QStringLiteral("input-bar-ghost-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        const QRect box = area(*editor);
        // What was typed on the left, the rest of the command after it in
        // the secondary colour, on the bar's surface.
        const QRect typed(box.left(), box.top(), box.width() / 8, box.height());
        // The typed text is looked for in the first eighth of the editor, the ghost in the next
        // quarter. For example, an 800-wide editor gives 0–99 and 100–299.
        const QRect ghost(box.left() + box.width() / 8, box.top(), box.width() / 4, box.height());
        EXPECT_GE(xserver::countNear(picture, typed, toQColor(tokens.textPrimary), 24), 20);
        EXPECT_GE(xserver::countNear(picture, ghost, toQColor(tokens.textSecondary), 24), 20);
        // Fewer than 5 primary-coloured pixels at tolerance 8 in the ghost region, so the
        // suggestion is not drawn as typed text.
        EXPECT_LT(xserver::countNear(picture, ghost, toQColor(tokens.textPrimary), 8), 5) << "the ghost is not text";
    }
}

TEST_F(InputBarScreens, VimGetsTheProgramBarAndAnEndedShellOffersARestart)
{
    app::MainWindow &window = openWindow(1);
    TerminalTabContent &content = *window.tabContent();
    TerminalSession &session = *window.session();
    QWidget *editor = content.composer()->hosted();
    QTest::keyClicks(editor, QStringLiteral("vim -u NONE"));
    QTest::keyClick(editor, Qt::Key_Return);
    // `-u NONE` starts vim without user configuration; the test drives events until the bottom bar
    // switches to the program layer.
    ASSERT_TRUE(drive([&] { return content.bottomBar()->layer() == BottomBarLayer::program; }));
    // The picture is of the bar at rest, not of the swap.
    ASSERT_TRUE(waitUntil([&] {
        return !content.bottomBar()->model().isSwapping()
            && content.bottomBar()->model().shown() == BottomBarLayer::program;
    }));
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        const QImage picture = xserver::shoot(window, QStringLiteral("program-bar-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        EXPECT_TRUE(content.programBar()->isVisible());
        const QRect bar = area(*content.programBar());
        // The reason reads in the secondary colour on the window's chrome.
        EXPECT_GE(xserver::countNear(picture, bar, toQColor(tokens.textSecondary), 24), 30);
    }
    // vim is quit through the terminal view, since the composer is not where keys go while a
    // program runs.
    QTest::keyClicks(session.terminalView(), QStringLiteral(":q"));
    QTest::keyClick(session.terminalView(), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return content.bottomBar()->layer() == BottomBarLayer::typing; }));
    // The bar takes a command once the shell's prompt is back.
    ASSERT_TRUE(waitForPrompt(session));

    // Typing exit ends the shell, which is what makes the status line offer a restart.
    QTest::keyClicks(editor, QStringLiteral("exit"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return !session.isRunning(); }));
    QPushButton *restart = content.statusLine()->endedButton(EndedAction::restart);
    ASSERT_TRUE(restart && restart->isVisible());
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        const QImage picture = xserver::shoot(window, QStringLiteral("ended-session-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        // With no shell, the composer must be hidden in both themes.
        EXPECT_FALSE(content.composer()->isVisible()) << "no input bar without a shell";
        const QRect line = area(*content.statusLine());
        EXPECT_GE(xserver::countNear(picture, line, toQColor(tokens.textSecondary), 24), 30);
        // The restart button must lie inside the status line's area.
        EXPECT_TRUE(line.contains(area(*restart)));
    }
}

} // namespace

namespace {

// The colour most pixels of `area` have: the background behind a text.
QColor commonColour(const QImage &picture, const QRect &area)
{
    QHash<QRgb, int> counts;
    // The area is clipped to the picture so that no pixel outside it is read.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Only a strictly larger count replaces the best, so among ties the first in QHash order
        // wins, an order that is not defined. An empty area leaves `best` at 0, which gives black.
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgb(best);
}

// A colour as it shows over `background`, its transparency mixed in.
QColor over(const QColor &colour, const QColor &background)
{
    // This is straight alpha blending, and the result is opaque. For example, white at alpha 0.5
    // over black gives grey at 0.5.
    const double alpha = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * alpha + background.redF() * (1 - alpha),
                            colour.greenF() * alpha + background.greenF() * (1 - alpha),
                            colour.blueF() * alpha + background.blueF() * (1 - alpha));
}

// Asked for as the assistant panel asks ("Ajustes do Assistente"), the
// settings open on the assistant pane; signed out, its notes stand in the
// secondary colour and "Entrar…" in the link colour.
TEST_F(WindowScreens, TheAssistantPaneOpensOnRequestWithSecondaryNotesAndALink)
{
    // The pane shows its sign-in notes only when signed out, so that state is a precondition.
    ASSERT_EQ(AccountStore::shared().state().kind, AccountStore::State::Kind::SignedOut);
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(SettingsSelection::Kind::assistant));
    ASSERT_TRUE(m_application->openSettings);
    m_application->openSettings();
    // Opening settings must clear the request.
    EXPECT_FALSE(SettingsNavigation::shared().requestedPane()) << "the request is taken";
    SettingsView *settings = m_application->settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->selection(), SettingsSelection(SettingsSelection::Kind::assistant));
    // `qobject_cast` yields null if the selected pane is of another type, which the next assert
    // catches.
    auto *pane = qobject_cast<AssistantSettingsView *>(settings->pane());
    ASSERT_TRUE(pane);
    settings->move(0, 0);
    ASSERT_TRUE(drive([&] { return pane->isVisible() && pane->signInRow()->isVisible(); }));
    // The window keeps its size and the pane scrolls: each part is pictured
    // where it shows.
    auto *scroller = qobject_cast<QScrollArea *>(pane->parentWidget()->parentWidget());
    ASSERT_TRUE(scroller);
    const auto shootShowing = [&](QWidget *part, const QString &name) {
        // Each part is scrolled into view before its picture, because the window keeps its size.
        scroller->ensureWidgetVisible(part);
        return xserver::shoot(*settings, name);
    };

    const QColor primary = pane->palette().color(QPalette::WindowText);
    int shot = 0;
    for (QLabel *note : {pane->signInNote(), pane->secretsNote(), pane->contextNote()}) {
        SCOPED_TRACE(note->text().toStdString());
        const QImage picture = shootShowing(note, QStringLiteral("assistant-pane-%1").arg(shot++));
        const QRect box = area(*note);
        // The note's background is taken from the picture itself, and both text colours are
        // blended over it, since palette colours may carry transparency.
        const QColor background = commonColour(picture, box);
        const QColor secondary = over(note->palette().color(QPalette::PlaceholderText), background);
        // The two blended colours must differ by more than 24, or the counts could not tell a
        // secondary note from a primary one.
        ASSERT_FALSE(xserver::near(secondary, over(primary, background), 24));
        EXPECT_GE(xserver::countNear(picture, box, secondary, 24), 20) << secondary.name().toStdString();
        EXPECT_LT(xserver::countNear(picture, box, over(primary, background), 8), 5) << "no note in the primary colour";
    }
    const QImage picture = shootShowing(pane->signInButton(), QStringLiteral("assistant-pane"));
    const QRect link = area(*pane->signInButton());
    const QColor linkColour = pane->signInButton()->palette().color(QPalette::Link);
    // The button's area needs at least 15 pixels near its palette's link colour.
    EXPECT_GE(xserver::countNear(picture, link, linkColour, 24), 15) << linkColour.name().toStdString();
    // The toggle's title is ordinary text.
    const QImage toggle = shootShowing(pane->useOVIXAIToggle(), QStringLiteral("assistant-pane-toggle"));
    // The toggle's title must show at least 20 pixels in the pane's primary text colour.
    EXPECT_GE(xserver::countNear(toggle, area(*pane->useOVIXAIToggle()), primary, 24), 20);
}

} // namespace
