// Pictures of the rows in a dark and a light theme, kept under the build
// tree (assistant-rows-grabs/) to be looked at; where the look matters the
// test checks the pixels: the card on `background`, a failing code in
// `danger`.
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/QueuedMessageRow.h"
#include "UI/Motion.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"

#include "UI/Composer/ComposerBarsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

void settleGrab()
{
    // Eight rounds of processEvents handle events posted by earlier events, such as layout
    // followed by paint; a single round can leave some pending.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Builds a row from a message, an author flag and optional agent steps; every other field keeps
// its default.
AssistantMessageRow rowOf(const ChatMessage &message, bool showsAuthor, std::vector<AgentStep> steps = {})
{
    AssistantMessageRow row;
    row.message = message;
    row.showsAuthor = showsAuthor;
    row.steps = std::move(steps);
    return row;
}

// Adds the absolute red, green and blue differences and ignores alpha. For example, (10,10,10)
// against (30,30,30) gives 60, which is over the default 40, so they are not near.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Some pixel of `image` is close to `color`.
bool shows(const QImage &image, QColor color)
{
    // Scans row by row and stops at the first near pixel; an empty image returns false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color))
                return true;
    return false;
}

TEST(AssistantRowsGrab, RowsInDarkAndLightThemes)
{
    // Reduced motion is forced on for the pictures and cleared again at the end of the test.
    Motion::setReduceMotionOverride(true);
    // Pictures are saved next to the test binary, in a folder created when missing.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/assistant-rows-grabs");
    QDir().mkpath(folder);
    // The same rows are built once per theme; SCOPED_TRACE names the theme on any failure.
    for (const auto &[name, tokens] : {std::pair{QStringLiteral("dark"), ThemeTokens::fallback()},
                                        std::pair{QStringLiteral("light"), test::composerLightTokens()}}) {
        SCOPED_TRACE(name.toStdString());
        QWidget root;
        ThemeScope::install(&root)->setTokens(tokens);
        applyThemePalette(&root, tokens);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        // The root is filled with the chrome colour, so the card check below compares the card's
        // background against a different surrounding colour.
        palette.setColor(QPalette::Window, toQColor(tokens.chrome));
        root.setPalette(palette);
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(20);

        ChatMessage question;
        question.id = QUuid::createUuid();
        question.text = QStringLiteral("Como vejo o que ocupa espaço aqui?");
        question.contextSummary = QStringLiteral("pasta /home/ana/projeto · 1 comando");
        auto *userRow = new AssistantMessageRowView(&root);
        userRow->setRow(rowOf(question, true));
        column->addWidget(userRow);

        ChatMessage answer;
        answer.id = QUuid::createUuid();
        answer.role = ChatMessage::Role::assistant;
        answer.text = QStringLiteral("Use **du** com `-sh` e ordene; veja [o manual](https://man7.org).\n"
                                     "```bash\ndu -sh * | sort -h\n```\n");
        AssistantMessageRow answerRow = rowOf(answer, true);
        // Both flags are set so the card has its execute button, which the test asserts before
        // grabbing.
        answerRow.canInsert = answerRow.canExecute = true;
        auto *answerView = new AssistantMessageRowView(&root);
        answerView->setRow(answerRow);
        column->addWidget(answerView);

        ChatMessage agent;
        agent.id = QUuid::createUuid();
        agent.role = ChatMessage::Role::assistant;
        // Running, failed with code 2, and finished with code 0, in that order; steps[1] and
        // steps[2] below depend on this order.
        AgentStep running{QStringLiteral("r"), QStringLiteral("make test"), AgentStep::State::running(), std::nullopt};
        AgentStep failing{QStringLiteral("f-") + name, QStringLiteral("ls /nao-existe"), AgentStep::State::finished(2),
                          QStringLiteral("ls: não é possível acessar '/nao-existe'")};
        AgentStep fine{QStringLiteral("ok"), QStringLiteral("pwd\nls"), AgentStep::State::finished(0),
                       QStringLiteral("/home/ana\nREADME.md")};
        AssistantMessageRow agentRow = rowOf(agent, false, {running, failing, fine});
        auto *agentView = new AssistantMessageRowView(&root);
        agentView->setRow(agentRow);
        column->addWidget(agentView);

        OutgoingAssistantMessage queued;
        queued.id = QUuid::createUuid();
        queued.text = QStringLiteral("E depois, como limpo o cache?");
        column->addWidget(new QueuedMessageRow(queued, 13, &root));
        column->addStretch(1);

        root.resize(560, 860);
        root.show();
        settleGrab();
        QList<AgentStepRow *> steps = agentView->findChildren<AgentStepRow *>();
        ASSERT_EQ(steps.size(), 3);
        // Opens the details of the finished step, so its output box is part of the picture.
        steps[2]->setShowsDetails(true);
        // The boxes fade in: the picture waits for the end of the fade.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return steps[2]->outputBox() && !steps[2]->outputBox()->graphicsEffect(); }, 5000));
        settleGrab();
        const QImage picture = root.grab().toImage();
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/rows-") + name + QStringLiteral(".png")));

        AssistantCodeCard *card = answerView->findChild<AssistantCodeCard *>();
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->executeButton());
        const QImage cardImage = card->grab().toImage();
        // A pixel three rows down at the card's horizontal middle must be exactly the background
        // colour.
        EXPECT_EQ(cardImage.pixelColor(cardImage.width() / 2, 3), toQColor(tokens.background));
        // Background and chrome must differ, or the pixel check above could pass because of the
        // window behind the card.
        EXPECT_NE(toQColor(tokens.background), toQColor(tokens.chrome)) << "the card stands out";
        AgentStepRow *failed = steps[1];
        ASSERT_TRUE(failed->statusLabel());
        EXPECT_EQ(failed->statusLabel()->text(), QStringLiteral("código 2"));
        // The failed step's status uses the danger colour somewhere, and the code-0 step's status
        // never comes within tolerance of it.
        EXPECT_TRUE(shows(failed->statusLabel()->grab().toImage(), toQColor(tokens.danger)));
        EXPECT_FALSE(shows(steps[2]->statusLabel()->grab().toImage(), toQColor(tokens.danger)));

        // The sheet is built with two empty callbacks, grabbed on its own and deleted before the
        // next theme's root is made.
        auto *sheet = new AssistantExecutionSheet(QStringLiteral("du -sh * | sort -h"),
                                                  QStringLiteral("local · /home/ana/projeto"), 13, [] {}, [] {}, &root);
        sheet->show();
        settleGrab();
        EXPECT_TRUE(sheet->grab().toImage().save(folder + QStringLiteral("/sheet-") + name + QStringLiteral(".png")));
        delete sheet;
    }
    Motion::setReduceMotionOverride(std::nullopt);
}

} // namespace
