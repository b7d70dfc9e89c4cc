// The consent sheet: which key calls what, that the window's own close is
// "Cancelar", that every line shows whole, and how it is shown for a tab:
// closed when the tab's flag clears, its settings link asking for the
// assistant pane.
#include "UI/Assistant/AssistantContextConsentSheet.h"

#include "UI/LayoutProbe.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Workspace/WorkspaceViewFixture.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Tests the assistant context consent sheet through its four callbacks, its layout and the
// presentContextConsent helper. Calls counts each callback, and record points the sheet's four
// callback members at those counters, so a test can check which key or click reached which
// callback and that nothing else fired. gone reports whether a sheet is hidden and deleted,
// flushing pending deferred deletes first. The fixture empties the shared settings-navigation
// request before and after each test, so a pane requested in one test cannot show up in another.
struct Calls {
    int send = 0;
    int withoutContext = 0;
    int settings = 0;
    int cancel = 0;
    // total sums the four counters, so a test can assert that a key reached no callback at all, or
    // that exactly the expected number ran.
    int total() const { return send + withoutContext + settings + cancel; }
};

void record(AssistantContextConsentSheet &sheet, Calls &calls)
{
    // The lambdas capture calls by reference, so calls must outlive the sheet's last callback;
    // each test keeps both in the same scope.
    sheet.send = [&calls] { ++calls.send; };
    sheet.sendWithoutContext = [&calls] { ++calls.withoutContext; };
    sheet.openSettings = [&calls] { ++calls.settings; };
    sheet.cancel = [&calls] { ++calls.cancel; };
}

// The sheet was closed and then deleted.
bool gone(const QPointer<AssistantContextConsentSheet> &sheet)
{
    // A sheet still on screen is not gone, whatever is queued for it.
    if (sheet && sheet->isVisible())
        return false;
    // deleteLater only posts a DeferredDelete event; sending the posted events of that type now
    // runs it, so the QPointer reads null once the sheet was scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sheet.isNull();
}

class ConsentSheet : public ::testing::Test
{
protected:
    // takeRequestedPane drops any pane left requested, so the assistant pane checked later can
    // only come from this test.
    void SetUp() override { SettingsNavigation::shared().takeRequestedPane(); }
    void TearDown() override { SettingsNavigation::shared().takeRequestedPane(); }
};

TEST_F(ConsentSheet, EscapeAndTheWindowsCloseCancelAndReturnDoesNothing)
{
    // The sheet is window modal, so it needs a shown parent window to be modal over.
    QWidget window;
    window.resize(800, 600);
    window.show();
    AssistantContextConsentSheet sheet(kDefaultAssistantContextMode, true, AssistantProvider::anthropic, &window);
    Calls calls;
    record(sheet, calls);
    // open returns at once, so the test can go on to drive keys and events against the shown
    // sheet.
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);

    // Return and keypad Enter are separate key codes and both are tried; neither may trigger any
    // button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Enter);
    EXPECT_EQ(calls.total(), 0) << "no button answers Return";
    EXPECT_TRUE(sheet.isVisible());

    // A close event sent straight to the sheet stands in for the window's own close: the sheet
    // ignores it and stays, but reports one cancel.
    QCloseEvent close;
    QCoreApplication::sendEvent(&sheet, &close);
    EXPECT_FALSE(close.isAccepted()) << "it goes when its owner says so";
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.total(), 1);

    // Escape also counts as a cancel yet leaves the sheet visible; hiding it is left to its owner.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(calls.cancel, 2);
    EXPECT_EQ(calls.total(), 2);
    EXPECT_TRUE(sheet.isVisible());

    // Each row pairs a button with a pointer to the Calls member it should bump, so one loop
    // checks every mapping.
    const struct {
        QPushButton *button;
        int Calls::*counter;
    } buttons[] = {{sheet.sendButton(), &Calls::send},
                   {sheet.withoutContextButton(), &Calls::withoutContext},
                   {sheet.settingsLink(), &Calls::settings},
                   {sheet.cancelButton(), &Calls::cancel}};
    for (const auto &b : buttons) {
        // Reading through the member pointer before and after each click shows the click reached
        // its own counter; for the cancel button that goes from 2 to 3.
        const int before = calls.*b.counter;
        QTest::mouseClick(b.button, Qt::LeftButton);
        EXPECT_EQ(calls.*b.counter, before + 1) << b.button->text().toStdString();
    }
    // Two earlier cancels plus four clicks make 6, so no click fired a second callback.
    EXPECT_EQ(calls.total(), 6);
}

TEST_F(ConsentSheet, EveryLineShowsWholeAndTheControlsAreNamed)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // With secret hiding off (the false argument), the third consent row must carry the unmasked
    // warning checked below.
    AssistantContextConsentSheet sheet(AssistantContextMode::allVisible, false, AssistantProvider::ovixAI, &window);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The width is fixed to kWidth, which the right-edge checks below measure against.
    EXPECT_EQ(sheet.width(), AssistantContextConsentSheet::kWidth);
    EXPECT_EQ(sheet.accessibleName(), QStringLiteral("Enviar a saída do terminal ao Assistente"));
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Enviar a saída do terminal ao Assistente?"));
    EXPECT_TRUE(sheet.explanationLabel()->text().endsWith(QStringLiteral("O texto vai ao OVIX AI, pela sua conta.")));
    // Four rows as consentRows builds them; index 2 is the secret-hiding row.
    ASSERT_EQ(sheet.rowLabels().size(), 4);
    EXPECT_EQ(sheet.rowLabels()[2]->text(), QStringLiteral("Ocultar segredos está desligado: nada será mascarado."));
    QList<QLabel *> lines = sheet.rowLabels();
    lines << sheet.titleLabel() << sheet.explanationLabel();
    for (QLabel *line : lines) {
        SCOPED_TRACE(line->text().toStdString());
        // A label shorter than its heightForWidth at its current width would clip its last wrapped
        // lines.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "never cut";
        // Each line must end at least 20 pixels inside the sheet's right edge.
        EXPECT_LE(line->geometry().right(), sheet.width() - 20);
    }
    // LayoutProbe::shared finds widgets by object name; each name must resolve to the sheet's own
    // control.
    LayoutProbe &probe = LayoutProbe::shared();
    EXPECT_EQ(probe.widget(QStringLiteral("consentSettingsLink")), sheet.settingsLink());
    EXPECT_EQ(probe.widget(QStringLiteral("consentCancel")), sheet.cancelButton());
    EXPECT_EQ(probe.widget(QStringLiteral("consentSend")), sheet.sendButton());
    const QRect cancel = probe.frame(QStringLiteral("consentCancel"));
    const QRect send = probe.frame(QStringLiteral("consentSend"));
    // Cancel ends before send starts, so send is the last button in the row.
    EXPECT_LT(cancel.right(), send.left()) << "send last, at the trailing edge";
    EXPECT_LE(send.right(), sheet.width() - 20);
    // A long label gets as much room on its sides as a short one.
    for (QPushButton *button : {sheet.cancelButton(), sheet.withoutContextButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        // Width minus the text's advance is the padding, which must be at least 10 per side for
        // the short Cancel label and the long without-context label alike.
        EXPECT_GE(button->width() - button->fontMetrics().horizontalAdvance(button->text()), 2 * 10);
    }
}

TEST_F(ConsentSheet, ShownForTheTabWhileItsFlagHolds)
{
    // The fixture's workspace points at test preferences, so whether consent was stored can be
    // read back at the end.
    ViewWorkspace workspace;
    TestAssistantPreferences preferences;
    workspace->assistantPreferences = &preferences.preferences;
    TerminalTab &tab = workspace.tab(0);
    QWidget window;
    window.show();

    // The settings link: the flag clears, the assistant pane is asked for,
    // the window opens, and the sheet goes.
    tab.setContextConsentPending(true);
    // opened counts calls of the open-window callback passed to presentContextConsent.
    int opened = 0;
    QPointer<AssistantContextConsentSheet> sheet =
        presentContextConsent(*workspace, tab, &window, [&] {
            // Inside the callback the shared navigation must already hold the assistant pane, so
            // the pane is requested before the window opens.
            EXPECT_EQ(SettingsNavigation::shared().requestedPane(), SettingsSelection(SettingsSelection::Kind::assistant))
                << "asked for before the window opens";
            ++opened;
        });
    // The tab's flag was set just before, so presentContextConsent must return a shown sheet.
    ASSERT_TRUE(sheet && sheet->isVisible());
    // click() runs the link's handler directly, without needing mouse coordinates.
    sheet->settingsLink()->click();
    EXPECT_FALSE(tab.contextConsentPending());
    EXPECT_EQ(opened, 1);
    // The sheet is either hidden or already deleted here, so the check goes through the QPointer.
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_TRUE(gone(sheet));

    // Every way to cancel, the window manager's close among them: the flag
    // clears, the sheet goes and nothing is sent.
    const struct {
        const char *way;
        // Each way performs one kind of cancel on the shown sheet.
        std::function<void(AssistantContextConsentSheet &)> cancel;
    } ways[] = {
        {"Cancelar", [](AssistantContextConsentSheet &shown) { QTest::mouseClick(shown.cancelButton(), Qt::LeftButton); }},
        {"Escape", [](AssistantContextConsentSheet &shown) { QTest::keyClick(&shown, Qt::Key_Escape); }},
        // What the platform does on the title bar's close or Alt+F4.
        {"the window's close", [](AssistantContextConsentSheet &shown) { shown.windowHandle()->close(); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        tab.setContextConsentPending(true);
        // An empty open-window callback, since none of these paths opens settings.
        sheet = presentContextConsent(*workspace, tab, &window, {});
        ASSERT_TRUE(sheet && sheet->isVisible());
        // Waiting for exposure makes sure the sheet has a native window handle for the third way
        // to close.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
        w.cancel(*sheet);
        EXPECT_FALSE(tab.contextConsentPending());
        EXPECT_TRUE(gone(sheet));
        // The tab's outbox stays empty and the preferences hold no consent, so cancelling neither
        // sends anything nor grants consent.
        EXPECT_TRUE(tab.outbox().empty());
        EXPECT_FALSE(preferences.preferences.contextConsent());
    }
}

} // namespace
