#include "UI/Settings/SettingsQuestion.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/ThemeScope.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ovix {

QMessageBox *settingsQuestion(QWidget *window, const QString &title, const QString &message)
{
    auto *question = new QMessageBox(window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setWindowTitle(title);
    question->setText(title);
    question->setTextFormat(Qt::PlainText);
    if (!message.isEmpty())
        question->setInformativeText(message);
    shapeSettingsQuestion(question);
    return question;
}

void shapeSettingsQuestion(QMessageBox *question)
{
    constexpr int kSymbolSide = 40;
    const QWidget *window = question->parentWidget() ? question->parentWidget() : question;
    const QColor tint = toQColor(ThemeScope::tokensFor(window).accent);
    question->setIconPixmap(assistantSymbolIcon(QStringLiteral("exclamationmark.triangle"), tint, kSymbolSide)
                                .pixmap(QSize(kSymbolSide, kSymbolSide), window->devicePixelRatioF()));
    // The box sizes itself to its widest part; the text's own label is the
    // one part that always exists.
    if (auto *text = question->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        text->setMinimumWidth(kSettingsQuestionTextWidth);
}

QPushButton *addSettingsAnswer(QMessageBox *question, const QString &title, SettingsAnswer kind)
{
    // One role for all keeps them in the order added on every desktop's
    // button layout; the caller acts on the button clicked.
    QPushButton *button = question->addButton(title, QMessageBox::ActionRole);
    button->setAutoDefault(false);
    switch (kind) {
    case SettingsAnswer::plain:
        break;
    case SettingsAnswer::destructive: {
        QPalette palette = button->palette();
        // The window's themed palette carries the theme's red.
        const QWidget *window = question->parentWidget() ? question->parentWidget() : question;
        palette.setColor(QPalette::ButtonText, window->palette().color(QPalette::BrightText));
        button->setPalette(palette);
        break;
    }
    case SettingsAnswer::safe:
        button->setAutoDefault(true);
        question->setDefaultButton(button);
        question->setEscapeButton(button);
        break;
    }
    return button;
}

} // namespace ovix
