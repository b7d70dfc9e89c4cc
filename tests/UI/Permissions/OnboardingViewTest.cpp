/*
 * Tests OnboardingView, the sheet that steps through full-disk access, local network and a
 * summary. Most tests run against the fixture's scripted backend and manual clock; one runs
 * against the system backend aimed at a loopback UDP receiver. openSheet builds a sheet whose
 * finish callback counts into m_finishes. TearDown drops the sheet before settling pending probes
 * and handing back to the fixture.
 */
#include "UI/Permissions/OnboardingView.h"

#include "Permissions/SystemPermissionBackend.h"
#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/PermissionStatusBadge.h"

#include "PermissionsViewFixture.h"
#include "support/EventLoop.h"
#include "support/UdpReceiver.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>


using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {


class OnboardingViewTest : public PermissionsViewFixture
{
protected:
    // A nullopt automaticUpdates gives a summary without an updates row.
    OnboardingView &openSheet(std::optional<bool> automaticUpdates = std::nullopt)
    {
        m_sheet = std::make_unique<OnboardingView>(model(), automaticUpdates, [this] { ++m_finishes; });
        m_sheet->show();
        return *m_sheet;
    }
    void TearDown() override
    {
        m_sheet.reset();
        if (m_backend)
            backend().answerAll(PermissionStatus::unknown);
        PermissionsViewFixture::TearDown();
    }
    // Null whenever the current step is not a permission step, such as on the summary.
    OnboardingPermissionStep *step() const { return qobject_cast<OnboardingPermissionStep *>(m_sheet->currentStep()); }
    void press(int key) { QTest::keyClick(m_sheet.get(), Qt::Key(key)); }

    std::unique_ptr<OnboardingView> m_sheet;
    int m_finishes = 0;
};

TEST_F(OnboardingViewTest, OpensOnTheFoldersWithThreeDotsTheFirstOneEnlarged)
{
    makeModel();
    OnboardingView &sheet = openSheet();
    EXPECT_EQ(sheet.size(), QSize(560, 420));
    EXPECT_EQ(sheet.windowModality(), Qt::NonModal);
    ASSERT_NE(step(), nullptr);
    EXPECT_EQ(step()->item(), kDisk);
    EXPECT_TRUE(step()->badge().animated());
    // Three dots: two permissions plus the summary, with the current one enlarged to 1.25.
    EXPECT_EQ(sheet.progressDots().accessibleName(), QStringLiteral("Passo 1 de 3"));
    EXPECT_DOUBLE_EQ(sheet.progressDots().restingScale(0), 1.25);
    EXPECT_DOUBLE_EQ(sheet.progressDots().restingScale(1), 1.0);
    // Under reduced motion the current dot keeps its normal size.
    Motion::setReduceMotionOverride(true);
    EXPECT_DOUBLE_EQ(sheet.progressDots().restingScale(0), 1.0);
    // Only the primary button answers Return.
    EXPECT_TRUE(sheet.primaryButton().isDefault());
    EXPECT_FALSE(sheet.laterButton().autoDefault());
    EXPECT_FALSE(sheet.primaryButton().autoDefault());
}

TEST_F(OnboardingViewTest, GrantedFoldersOfferContinueAndReturnAdvances)
{
    // With disk access granted the primary reads Continue, and Return moves to the network step
    // without opening the file manager.
    makeModel(PermissionStatus::granted);
    OnboardingView &sheet = openSheet();
    EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Continuar"));
    EXPECT_TRUE(step()->hint().isEmpty());
    press(Qt::Key_Return);
    EXPECT_EQ(sheet.flow().index(), 1);
    EXPECT_EQ(step()->item(), kNetwork);
    EXPECT_EQ(sheet.progressDots().accessibleName(), QStringLiteral("Passo 2 de 3"));
    // Leaving the folders opened nothing.
    EXPECT_TRUE(backend().opened.isEmpty());
}

TEST_F(OnboardingViewTest, ARefusedFolderOpensTheFileManagerAndTheGrantShowsWithoutLeavingTheStep)
{
    // A denied disk step opens the file manager on Return and stays put; the grant found by the
    // next poll two seconds later bounces the badge once and turns the button into Continue, still
    // on step 0.
    makeModel(PermissionStatus::denied);
    OnboardingView &sheet = openSheet();
    press(Qt::Key_Return);
    EXPECT_EQ(backend().opened, QList<PermissionItem>{kDisk});
    EXPECT_EQ(sheet.flow().index(), 0);
    // The monitor's next poll finds the grant.
    backend().fullDisk = PermissionStatus::granted;
    clock().advance(2s);
    EXPECT_EQ(step()->badge().status(), PermissionStatus::granted);
    EXPECT_EQ(step()->badge().bounceCount(), 1);
    EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Continuar"));
    EXPECT_EQ(sheet.flow().index(), 0);
}

TEST_F(OnboardingViewTest, TheNetworkRequestDisablesTheButtonWhileLaterStillWorks)
{
    struct Case {
        PermissionStatus answer;
        QString title;
    };
    const Case cases[] = {
        {PermissionStatus::granted, QStringLiteral("Continuar")},
        {PermissionStatus::denied, QStringLiteral("Abrir Configurações do sistema")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.answer).toStdString());
        // Removing both stored keys makes each case's model start as never having asked for the
        // network.
        defaults().remove(PermissionsModel::localNetworkResultKey);
        defaults().remove(PermissionsModel::localNetworkRequestedKey);
        makeModel(PermissionStatus::granted);
        OnboardingView &sheet = openSheet();
        press(Qt::Key_Return);
        ASSERT_EQ(step()->item(), kNetwork);
        EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Permitir rede local"));
        press(Qt::Key_Return);
        ASSERT_TRUE(model().isRequestingLocalNetwork());
        EXPECT_EQ(backend().probes.size(), 1u);
        // While the system is being asked the primary is busy and disabled, so a further Return
        // neither advances nor starts a second probe.
        EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Aguardando sua resposta…"));
        EXPECT_TRUE(sheet.primaryButton().isBusy());
        EXPECT_FALSE(sheet.primaryButton().isEnabled());
        // Return does nothing while the system is asked.
        press(Qt::Key_Return);
        EXPECT_EQ(sheet.flow().index(), 1);
        EXPECT_EQ(backend().probes.size(), 1u);
        backend().probes.front().answer.complete(c.answer);
        EXPECT_FALSE(sheet.primaryButton().isBusy());
        EXPECT_TRUE(sheet.primaryButton().isEnabled());
        // After the answer, the button's title depends on the status: Continue when granted, the
        // system settings opener when denied.
        EXPECT_EQ(sheet.primaryButton().text(), c.title);
        EXPECT_EQ(step()->badge().status(), c.answer);

        // "Depois" moves on while a request runs.
        model().requestLocalNetwork();
        ASSERT_TRUE(model().isRequestingLocalNetwork());
        sheet.laterButton().click();
        EXPECT_TRUE(sheet.flow().isLast());
        m_sheet.reset();
        backend().answerAll(PermissionStatus::unknown);
    }
}

TEST_F(OnboardingViewTest, EscapePostponesAndTheSummaryListsBothWithoutAnUpdatesRow)
{
    // Escape postpones like Later: two presses reach the summary, where Later is hidden and a
    // third Escape neither closes the sheet nor calls the finish callback.
    makeModel(PermissionStatus::denied);
    OnboardingView &sheet = openSheet();
    press(Qt::Key_Escape);
    EXPECT_EQ(sheet.flow().index(), 1);
    press(Qt::Key_Escape);
    ASSERT_TRUE(sheet.flow().isLast());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.laterButton().isVisible());
    // Nothing to postpone on the summary: Escape leaves the sheet as it is.
    press(Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(m_finishes, 0);

    auto *summary = qobject_cast<OnboardingSummaryStep *>(sheet.currentStep());
    ASSERT_NE(summary, nullptr);
    // With no updates value the summary has no updates row; its two badges are static and name
    // each item with its status.
    EXPECT_EQ(summary->updatesRow(), nullptr);
    ASSERT_EQ(summary->badges().size(), 2);
    EXPECT_EQ(summary->badges().at(0)->accessibleName(), QStringLiteral("Acesso total ao disco: Não permitido"));
    EXPECT_EQ(summary->badges().at(1)->accessibleName(), QStringLiteral("Rede local: Ainda não pedido"));
    EXPECT_FALSE(summary->badges().at(0)->animated());
    EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Concluir"));
}

TEST_F(OnboardingViewTest, AnUpdaterShowsItsAutomaticChecksAsText)
{
    // Both on and off show as text in the updates row's accessible name.
    for (const bool automatic : {true, false}) {
        makeModel();
        OnboardingView &sheet = openSheet(automatic);
        sheet.flow().setIndex(2);
        auto *summary = qobject_cast<OnboardingSummaryStep *>(sheet.currentStep());
        ASSERT_NE(summary, nullptr);
        ASSERT_NE(summary->updatesRow(), nullptr);
        EXPECT_EQ(summary->updatesRow()->accessibleName(),
                  automatic ? QStringLiteral("Atualizações automáticas: Ligadas")
                            : QStringLiteral("Atualizações automáticas: Desligadas"));
    }
}

TEST_F(OnboardingViewTest, ConcludeByReturnAndByClickFinishesOnce)
{
    makeModel(PermissionStatus::granted);
    OnboardingView &sheet = openSheet();
    // Return on the summary finishes; the later click and Enter do not call the finish callback a
    // second time.
    sheet.flow().setIndex(2);
    press(Qt::Key_Return);
    sheet.primaryButton().click();
    press(Qt::Key_Enter);
    EXPECT_EQ(m_finishes, 1);
}

// Return and the keypad's Enter press whichever button has the keyboard,
// and only that one. The network step's request goes to the scripted
// backend: nothing leaves the machine.
TEST_F(OnboardingViewTest, ReturnAndEnterPressTheFocusedButton)
{
    // Each visible button on each step is tried with Return and keypad Enter; the summary lists
    // only the primary, since Later is hidden there.
    enum class Which : std::uint8_t { later, primary };
    const struct {
        int step;
        Which button;
    } buttons[] = {
        {0, Which::later}, {0, Which::primary}, {1, Which::later}, {1, Which::primary}, {2, Which::primary},
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &b : buttons) {
        for (const auto &k : keys) {
            SCOPED_TRACE(testing::Message() << "step " << b.step << (b.button == Which::later ? " Depois" : " primary")
                                            << (k.key == Qt::Key_Return ? " Return" : " Enter"));
            // Cleared so each pass's model starts with the network never asked.
            defaults().remove(PermissionsModel::localNetworkResultKey);
            defaults().remove(PermissionsModel::localNetworkRequestedKey);
            makeModel(PermissionStatus::granted);
            OnboardingView &sheet = openSheet();
            sheet.flow().setIndex(b.step);
            // The sheet must be the active window before focus can land on a button and key events
            // can reach it.
            sheet.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
            QPushButton &focused = b.button == Which::later ? sheet.laterButton() : sheet.primaryButton();
            QPushButton &other = b.button == Which::later ? static_cast<QPushButton &>(sheet.primaryButton())
                                                          : sheet.laterButton();
            ASSERT_TRUE(focused.isVisible() && focused.isEnabled());
            focused.setFocus(Qt::TabFocusReason);
            // Focus settles through the event loop, so the test waits for it before pressing.
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &focused; }));
            QSignalSpy pressed(&focused, &QPushButton::clicked);
            QSignalSpy notPressed(&other, &QPushButton::clicked);

            // The key goes to whatever widget holds focus, and only the focused button may report
            // a click.
            QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
            EXPECT_EQ(pressed.count(), 1) << focused.text().toStdString();
            EXPECT_EQ(notPressed.count(), 0) << other.text().toStdString();
            m_sheet.reset();
            backend().answerAll(PermissionStatus::unknown);
        }
    }
}

TEST_F(OnboardingViewTest, AnOpenerWithNothingToOpenContinues)
{
    makeModel(PermissionStatus::denied);
    // Disk is denied but the backend cannot open anything for it, so the button offers Continue
    // and Return moves on without opening.
    backend().cannotOpen << kDisk;
    OnboardingView &sheet = openSheet();
    EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Continuar"));
    press(Qt::Key_Return);
    EXPECT_EQ(sheet.flow().index(), 1);
    EXPECT_TRUE(backend().opened.isEmpty());
}

// Each step's reason and hint wrap within 380 px, centred, and are tall
// enough for every line they wrap to.
TEST_F(OnboardingViewTest, StepTextsShowWhollyWithinTheirWidth)
{
    makeModel(PermissionStatus::denied);
    OnboardingView &sheet = openSheet();
    for (const PermissionItem item : {kDisk, kNetwork}) {
        SCOPED_TRACE(rawValue(item).toStdString());
        // Measures only after any step transition has ended, since sliding steps are not yet at
        // their final geometry.
        ASSERT_TRUE(waitUntil([&] { return !sheet.isChangingStep(); }));
        ASSERT_TRUE(step() && step()->item() == item);
        ASSERT_FALSE(step()->hint().isEmpty());
        int checked = 0;
        for (const QLabel *label : step()->findChildren<QLabel *>()) {
            // Only the labels showing the item's reason or the step's hint are checked, which must
            // be exactly two.
            if (label->text() != reason(item) && label->text() != step()->hint())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            ++checked;
            EXPECT_LE(label->width(), 380);
            EXPECT_GE(label->width(), 300) << "wraps at the text width, not at a narrow guess";
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line cut off";
            EXPECT_LE(std::abs(label->geometry().center().x() - step()->rect().center().x()), 1);
        }
        EXPECT_EQ(checked, 2);
        // Later moves on to the next item for the following pass.
        sheet.laterButton().click();
    }
}

TEST_F(OnboardingViewTest, StepsSlideInsideTheStepAreaOrCrossFadeUnderReducedMotion)
{
    // Without reduced motion the incoming step starts right of the area (x above 0) and slides in;
    // with it, the step sits at x 0 and cross-fades.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        Motion::setReduceMotionOverride(reduce);
        makeModel();
        OnboardingView &sheet = openSheet();
        QWidget *first = sheet.currentStep();
        sheet.laterButton().click();
        ASSERT_TRUE(sheet.isChangingStep());
        QWidget *second = sheet.currentStep();
        // Both steps live inside the area, which clips them.
        EXPECT_EQ(first->parentWidget(), &sheet.stepArea());
        EXPECT_EQ(second->parentWidget(), &sheet.stepArea());
        EXPECT_EQ(second->x() > 0, !reduce);
        // The step area ends above the primary button, so sliding steps are clipped before
        // reaching it.
        EXPECT_EQ(sheet.stepArea().geometry().bottom() < sheet.primaryButton().geometry().top(), true);
    }
}

TEST_F(OnboardingViewTest, TheMonitorRunsOnlyWhileTheSheetIsShown)
{
    // One probe per two-second advance while shown; hiding the sheet stops the monitor, so ten
    // more seconds add none.
    makeModel();
    OnboardingView &sheet = openSheet();
    EXPECT_TRUE(sheet.isMonitoring());
    const int probes = backend().fullDiskProbes;
    clock().advance(2s);
    EXPECT_EQ(backend().fullDiskProbes, probes + 1);
    sheet.hide();
    EXPECT_FALSE(sheet.isMonitoring());
    clock().advance(10s);
    EXPECT_EQ(backend().fullDiskProbes, probes + 1);
}

// Uses the system backend aimed at a loopback UDP receiver's port, with an empty personal-folders
// list; the request must end within 20 seconds and turn the step to Permitido and the button to
// Continue.
TEST(OnboardingViewProbe, ARealRequestToALoopbackReceiverTurnsTheStepToGranted)
{
    test::UdpReceiver receiver;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("preferences.json")));
    auto system = std::make_unique<SystemPermissionBackend>(QHostAddress(QHostAddress::LocalHost), receiver.port());
    // Not the user's folders.
    system->personalFolders = [] { return QStringList(); };
    PermissionsModel model(std::move(system), defaults, 2s);
    {
        OnboardingView sheet(model, std::nullopt, {});
        sheet.show();
        sheet.flow().advance();
        ASSERT_EQ(sheet.primaryButton().text(), QStringLiteral("Permitir rede local"));
        sheet.primaryButton().click();
        ASSERT_TRUE(model.isRequestingLocalNetwork());
        ASSERT_TRUE(waitUntil([&] { return !model.isRequestingLocalNetwork(); }, 20000));
        auto *step = qobject_cast<OnboardingPermissionStep *>(sheet.currentStep());
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->badge().label(), QStringLiteral("Permitido"));
        EXPECT_EQ(sheet.primaryButton().text(), QStringLiteral("Continuar"));
    }
}

} // namespace
