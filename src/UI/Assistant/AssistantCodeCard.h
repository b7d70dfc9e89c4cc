#pragma once

#include "Assistant/AssistantCommand.h"
#include "UI/Composer/ThemedView.h"

#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace ovix {

class AssistantCodeText;
class SidewaysScroller;

// One fenced block of an answer: its language, copy, the terminal actions
// for a shell block (insert into the bar, ask to run) and the code in a
// sideways-scrolling area. It never runs or inserts anything itself.
// Main thread.
class AssistantCodeCard final : public ThemedView
{
    Q_OBJECT

public:
    struct Content {
        QString language; // as written; may be empty
        QString text;     // the code as it arrived
        bool isReady = false;
        // The answer ended before the block's closing fence: the block may
        // be cut short, so it is only copied, never handed to the terminal.
        bool isCut = false;
        double fontSize = 13;
        bool canInsert = false;
        bool canExecute = false;
        bool offersExecute = true;
        std::function<void(const QString &)> insert;
        std::function<void(const QString &)> requestExecute;
    };

    // What the card offers, derived from its inputs.
    struct Offers {
        bool isShell = false;
        QString command; // what insert and run receive: prompt markers dropped
        std::optional<AssistantCommand::ExecutionBlock> executionBlock;
        bool runnable = false;       // offered for execution at all
        bool copy = false;           // the copy button
        bool terminalActions = false;
        bool warning = false;
        friend bool operator==(const Offers &, const Offers &) = default;
    };
    static Offers offers(const QString &language, const QString &text, bool isReady, bool offersExecute,
                         bool isCut = false);

    explicit AssistantCodeCard(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    bool isCompact() const { return m_compact; }
    QWidget *fullHeader() const { return m_full; }
    QWidget *compactHeader() const { return m_compactHeader; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *insertButton() const { return m_insert; }
    QPushButton *executeButton() const { return m_execute; }
    QToolButton *menuButton() const { return m_menu; }
    QLabel *warningLabel() const { return m_warningText; }
    AssistantCodeText *codeText() const { return m_code; }

    // Clears the clipboard and writes the card's text unchanged.
    void copy() const;
    // Takes `content` in place when it has the card's language and text
    // size; false when the card must be made again. The code changes by
    // what differs from the text shown (a block still arriving costs what
    // it adds), a card that turns ready gets its header anew and the
    // terminal's state only enables or disables the actions: nothing that
    // grows with the block is laid out again.
    // `grew` says `content.text` is the card's text, or it with more at its
    // end, when it is no shorter: then what came before is not compared.
    bool setContent(const Content &content, bool grew = false);
    // Adds `more` to the code of a block still arriving: the same as
    // setContent with the text grown by it, without reading what came
    // before.
    void appendText(QStringView more);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void restyle() override;

private:
    QWidget *buildHeader(bool compact);
    void buildHeaders();
    void applyAbilities();
    void chooseHeader();
    Offers currentOffers();
    bool hiddenSoFar();

    Content m_content;
    // How much of the text was checked for hidden characters as it arrived,
    // and whether one was found: a block that turns ready is not read again.
    qsizetype m_checked = 0;
    bool m_hidden = false;
    Offers m_offers;
    bool m_compact = false;
    QWidget *m_full = nullptr;
    QWidget *m_compactHeader = nullptr;
    QLabel *m_language[2] = {nullptr, nullptr};
    QLabel *m_receiving[2] = {nullptr, nullptr};
    QPushButton *m_copy = nullptr;
    QToolButton *m_copyIcon = nullptr;
    QPushButton *m_insert = nullptr;
    QPushButton *m_execute = nullptr;
    QToolButton *m_menu = nullptr;
    QAction *m_menuInsert = nullptr;
    QAction *m_menuExecute = nullptr;
    QWidget *m_warning = nullptr;
    class AssistantSymbolView *m_warningSymbol = nullptr;
    QLabel *m_warningText = nullptr;
    SidewaysScroller *m_scroller = nullptr;
    AssistantCodeText *m_code = nullptr;
};

// A scroll area as tall as its content, scrolling sideways only: lines
// never wrap.
class SidewaysScroller final : public QScrollArea
{
    Q_OBJECT

public:
    explicit SidewaysScroller(QWidget *content, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Takes the content's size again after it changed.
    void fit();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace ovix
