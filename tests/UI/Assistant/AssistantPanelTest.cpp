// The panel's frame: its edge line and background in the theme's colours,
// Escape closes it only while the keyboard is inside, assistive technology
// sees one container "Assistente" without the line, and (for now) the
// controller's text messages are listed as plain text.
#include "UI/Assistant/AssistantPanel.h"

#include "Assistant/AssistantController.h"
#include "Theme/ThemeTokens.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// Fixture with a line edit beside the panel in one row, so focus can rest outside it; the close
// callback only counts calls.
class PanelFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 500);
        auto *row = new QHBoxLayout(&window);
        outside = new QLineEdit(&window);
        row->addWidget(outside);
        AssistantPanel::Inputs inputs;
        inputs.fontSize = 13;
        inputs.close = [this] { ++closes; };
        panel = new AssistantPanel(controller, inputs, &window);
        row->addWidget(panel, 1);
        window.show();
        window.activateWindow();
        // Focus changes and key clicks need the active window, so the test stops here if it never
        // activates.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared before window, so it outlives the panel that the window deletes.
    AssistantController controller;
    QWidget window;
    QLineEdit *outside = nullptr;
    AssistantPanel *panel = nullptr;
    int closes = 0;
};


TEST_F(PanelFrame, EscapeClosesOnlyWhileTheKeyboardIsInside)
{
    struct Case {
        const char *where;
        QWidget *focus;
        int closes;
    };
    // The expected counts are running totals: each case adds 0 or 1 to the closes before it.
    const Case cases[] = {
        {"outside", outside, 0},
        {"the panel", panel, 1},
        {"inside the panel", panel->temporaryMessageList(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        c.focus->setFocus();
        // Waiting for focus to land keeps the Escape from reaching the widget that held it before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.focus; }));
        QTest::keyClick(c.focus, Qt::Key_Escape);
        EXPECT_EQ(closes, c.closes);
    }
    // StrongFocus lets the panel itself hold focus, as the second case needs.
    EXPECT_EQ(panel->focusPolicy(), Qt::StrongFocus);
}

TEST_F(PanelFrame, OneContainerWithoutTheLineInTheThemeColours)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(panel);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Assistente"));
    ASSERT_EQ(element->childCount(), 1) << "the line is no element";
    EXPECT_EQ(element->child(0)->object(), panel->temporaryMessageList());

    const ThemeTokens tokens = ThemeScope::tokensFor(panel);
    // Were the two colours equal, the pixel checks could not tell the edge line from the
    // background.
    ASSERT_NE(toQColor(tokens.separator), toQColor(tokens.chrome));
    const QImage picture = panel->grab().toImage();
    // At mid-height, column 0 must be the line and column 1 the background, so the line is one
    // pixel wide at the left edge; width - 2 checks the background reaches the far side.
    const int y = picture.height() / 2;
    EXPECT_EQ(picture.pixelColor(0, y), toQColor(tokens.separator));
    EXPECT_EQ(picture.pixelColor(1, y), toQColor(tokens.chrome)) << "one pixel wide";
    EXPECT_EQ(picture.pixelColor(picture.width() - 2, y), toQColor(tokens.chrome));
}

// TEMPORARY with the list it tests: the conversation view replaces both.
TEST_F(PanelFrame, TheTextMessagesAreListedAsPlainText)
{
    auto message = [](ChatMessage::Role role, QString text, ChatMessage::Kind kind = ChatMessage::Kind::text) {
        ChatMessage m;
        m.id = QUuid::createUuid();
        m.role = role;
        m.text = std::move(text);
        m.kind = kind;
        return m;
    };
    // Three messages go in but the tool-results one is not listed, so two rows remain.
    controller.setMessages({message(ChatMessage::Role::user, QStringLiteral("<b>oi</b>")),
                            message(ChatMessage::Role::assistant, QStringLiteral("resultados"),
                                    ChatMessage::Kind::toolResults),
                            message(ChatMessage::Role::assistant, QStringLiteral("Olá!"))});
    QListWidget &list = *panel->temporaryMessageList();
    ASSERT_EQ(list.count(), 2);
    // The markup appears literally after a role prefix, showing the list renders plain text.
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Você: <b>oi</b>"));
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("Assistente: Olá!"));
    // The list's point size comes from inputs.fontSize set in the fixture.
    EXPECT_DOUBLE_EQ(list.font().pointSizeF(), 13);
}

} // namespace
