/*
 * Tests that runCloseConfirmationAlert returns true only when its action button is clicked, and
 * false for Return, Escape, Cancelar or closing the alert. Because the alert runs modally inside
 * the call, each case first arms answerNextAlert. That helper polls every 10 ms until the active
 * modal widget is a visible QMessageBox, checks its texts, its two buttons, the default button and
 * their order, and then applies that case's answer.
 */
#include "UI/CloseConfirmationAlert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace ovix;

namespace {

// Answers the next modal alert with `answer` once it is on screen.
void answerNextAlert(std::function<void(QMessageBox &)> answer)
{
    // The timer is parented to qApp so it outlives this function. It stops and deletes itself
    // before answering, so each armed timer answers at most one alert.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer may fire before the alert is shown, so it waits for a visible modal message
        // box.
        if (!alert || !alert->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(*alert);
    });
    poll->start(10);
}

QPushButton *button(QMessageBox &alert, const QString &text)
{
    // Matches by exact button text and returns nullptr when no button has that text.
    for (QAbstractButton *candidate : alert.buttons()) {
        if (candidate->text() == text)
            return qobject_cast<QPushButton *>(candidate);
    }
    return nullptr;
}

void press(QMessageBox &alert, Qt::Key key)
{
    // The key press is delivered straight to the alert with sendEvent, as if typed while it has
    // focus.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&alert, &event);
}

TEST(CloseConfirmationAlert, OnlyTheActionAnswersTrue)
{
    const CloseConfirmation confirmation = CloseConfirmation::closingWindow(QStringLiteral("Há processos ativos."));
    struct Case {
        const char *name;
        std::function<void(QMessageBox &)> answer;
        bool confirmed;
    };
    // Return answers false because Cancelar is the default button, as checked below.
    const Case cases[] = {
        {"Return", [](QMessageBox &alert) { press(alert, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox &alert) { press(alert, Qt::Key_Escape); }, false},
        {"Cancelar", [](QMessageBox &alert) { button(alert, QStringLiteral("Cancelar"))->click(); }, false},
        {"closed", [](QMessageBox &alert) { alert.close(); }, false},
        {"action", [](QMessageBox &alert) { button(alert, QStringLiteral("Fechar janela"))->click(); }, true},
    };
    QWidget window;
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool looked = false;
        answerNextAlert([&](QMessageBox &alert) {
            looked = true;
            EXPECT_EQ(alert.text(), QStringLiteral("Fechar janela?"));
            EXPECT_EQ(alert.informativeText(), QStringLiteral("Há processos ativos."));
            QPushButton *cancel = button(alert, QStringLiteral("Cancelar"));
            QPushButton *action = button(alert, QStringLiteral("Fechar janela"));
            EXPECT_EQ(alert.buttons().size(), 2);
            if (cancel && action) {
                EXPECT_TRUE(cancel->isDefault());
                EXPECT_LT(cancel->mapTo(&alert, QPoint()).x(), action->mapTo(&alert, QPoint()).x())
                    << "Cancelar comes first";
            }
            c.answer(alert);
        });
        // The call blocks until the armed answer closes the alert. looked then confirms the checks
        // above actually ran for this case.
        EXPECT_EQ(runCloseConfirmationAlert(confirmation, &window), c.confirmed);
        EXPECT_TRUE(looked);
    }
}

} // namespace
