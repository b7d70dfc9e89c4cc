#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelColorMenu.h"
#include "UI/Workspace/LabelColorSwatches.h"
#include "UI/Workspace/WindowLabelEditor.h"
#include "UI/Workspace/WindowTitleButton.h"
#include "WorkspaceViewFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(LabelSwatchImage, IsMadeOncePerColourAndDiameter)
{
    const ThemeColor red = swatch(LabelColor::red, false);
    EXPECT_EQ(LabelSwatchImage::key(red, 12), QStringLiteral("#ff3b30-12.0"));
    EXPECT_EQ(LabelSwatchImage::key(red, 12.5), QStringLiteral("#ff3b30-12.5"));

    const qsizetype before = LabelSwatchImage::cacheSize();
    const QIcon once = LabelSwatchImage::image(red, 31);
    const QIcon twice = LabelSwatchImage::image(red, 31);
    EXPECT_EQ(once.cacheKey(), twice.cacheKey());
    EXPECT_EQ(LabelSwatchImage::cacheSize(), before + 1);
    const QIcon other = LabelSwatchImage::image(red, 33);
    EXPECT_NE(other.cacheKey(), once.cacheKey());
    EXPECT_EQ(LabelSwatchImage::cacheSize(), before + 2);
    EXPECT_FALSE(once.isMask());
}

TEST(LabelColorMenu, OffersNoColourThenTheNineAndReportsTheChoice)
{
    QWidget window;
    ThemeScope::install(&window); // fallback tokens: a dark theme
    std::optional<std::optional<LabelColor>> chosen;
    LabelColorMenu menu(LabelColor::green, [&](const std::optional<LabelColor> &c) { chosen = c; }, &window);
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.front()->text(), QStringLiteral("Sem cor"));
    for (LabelColor color : allCases<LabelColor>())
        EXPECT_EQ(entries.at(1 + int(color))->text(), name(color));
    EXPECT_TRUE(menu.entry(LabelColor::green)->isChecked());

    const qsizetype cached = LabelSwatchImage::cacheSize();
    emit menu.aboutToShow(); // rebuilt on every opening; the images are kept
    EXPECT_EQ(LabelSwatchImage::cacheSize(), cached);
    EXPECT_EQ(menu.actions().size(), 10);

    menu.entry(std::nullopt)->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::nullopt);
    menu.setSelection(std::nullopt);
    EXPECT_TRUE(menu.entry(std::nullopt)->isChecked());
}

TEST(WindowTitleButton, ReadsTheLabelAndTheHost)
{
    ViewWorkspace w;
    WindowTitleButton button(*w);
    button.setHost(QStringLiteral("servidor"));
    button.setShortcutText(QStringLiteral("Ctrl+Alt+Shift+I"));
    EXPECT_EQ(button.accessibilityLabel(), QStringLiteral("Janela sem nome, sessão em servidor"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Dar um nome a esta janela · Ctrl+Alt+Shift+I"));
    EXPECT_TRUE(button.showsHost());

    w->renameWindow(QStringLiteral("Cliente X"));
    w->setWindowColor(LabelColor::blue);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Janela Cliente X, cor azul, sessão em servidor"));
    EXPECT_TRUE(button.toolTip().startsWith(QStringLiteral("Editar o nome da janela")));

    w->renameWindow(QStringLiteral("servidor"));
    EXPECT_FALSE(button.showsHost()) << "a name equal to the host shows once";
}

TEST(WindowTitleButton, EditorChangesTheLabelAtOnceAndCloses)
{
    ViewWorkspace w;
    QWidget window;
    auto *button = new WindowTitleButton(*w, &window);
    window.show();
    button->click();
    EXPECT_TRUE(w->editingWindowLabel());
    WindowLabelEditor *editor = button->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->sizeButton(int(TitleSize::large))->isEnabled()) << "no name yet";
    EXPECT_FALSE(editor->removeButton()->isEnabled());

    editor->nameField()->setText(QString(61, u'a'));
    EXPECT_EQ(editor->nameField()->text(), QString(60, u'a'));
    EXPECT_EQ(w->windowLabel().title, QString(60, u'a'));
    editor->sizeButton(int(TitleSize::large))->click();
    EXPECT_EQ(w->windowLabel().size, TitleSize::large);
    editor->swatches()->buttons().at(1 + int(LabelColor::pink))->click();
    EXPECT_EQ(w->windowLabel().color, LabelColor::pink);

    editor->removeButton()->click();
    EXPECT_TRUE(w->windowLabel().isEmpty());
    EXPECT_EQ(w->windowLabel().size, TitleSize::large) << "the size stays";
    EXPECT_TRUE(w->editingWindowLabel()) << "the editor stays open";

    editor->nameField()->setText(QStringLiteral("Banco "));
    editor->okButton()->click();
    EXPECT_EQ(w->windowLabel().title, QStringLiteral("Banco"));
    EXPECT_FALSE(w->editingWindowLabel());
    ViewWorkspace::settle();
    EXPECT_EQ(button->editor(), nullptr);

    // Closed from outside (labels switched off), and by the popup going.
    w->setEditingWindowLabel(true);
    ASSERT_NE(button->editor(), nullptr);
    w->setEditingWindowLabel(false);
    EXPECT_EQ(button->editor(), nullptr);
    w->setEditingWindowLabel(true);
    ASSERT_NE(button->editor(), nullptr);
    button->editor()->hide();
    EXPECT_FALSE(w->editingWindowLabel());
    ViewWorkspace::settle();
}

// Return is "OK"'s wherever the keyboard is in the editor: it keeps the
// typed name and closes, also right after a swatch or a size was clicked.
TEST(WindowLabelEditor, ReturnClosesItAsOKDoesFromEveryControl)
{
    struct Case {
        const char *name;
        // Works a control as the user does and gives the one that keeps the
        // keyboard afterwards.
        std::function<QWidget *(WindowLabelEditor &)> use;
    };
    const Case cases[] = {
        {"the name field",
         [](WindowLabelEditor &editor) -> QWidget * {
             QTest::mouseClick(editor.nameField(), Qt::LeftButton);
             return editor.nameField();
         }},
        {"a swatch",
         [](WindowLabelEditor &editor) -> QWidget * {
             QWidget *swatch = editor.swatches()->buttons().at(1 + int(LabelColor::green));
             QTest::mouseClick(swatch, Qt::LeftButton);
             return swatch;
         }},
        {"the no-colour swatch",
         [](WindowLabelEditor &editor) -> QWidget * {
             QWidget *swatch = editor.swatches()->buttons().at(0);
             QTest::mouseClick(swatch, Qt::LeftButton);
             return swatch;
         }},
        {"a size",
         [](WindowLabelEditor &editor) -> QWidget * {
             QWidget *size = editor.sizeButton(int(TitleSize::small));
             QTest::mouseClick(size, Qt::LeftButton);
             return size;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorkspace w;
        QWidget window;
        auto *button = new WindowTitleButton(*w, &window);
        window.show();
        button->click();
        WindowLabelEditor *editor = button->editor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor->nameField(), QStringLiteral("Cliente X"));
        QWidget *control = c.use(*editor);
        EXPECT_EQ(QApplication::focusWidget(), control) << "the click took the keyboard";
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_FALSE(w->editingWindowLabel()) << "closed";
        EXPECT_EQ(w->windowLabel().title, QStringLiteral("Cliente X"));
        ViewWorkspace::settle();
        EXPECT_EQ(button->editor(), nullptr);
    }
}

} // namespace
