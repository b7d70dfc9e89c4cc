#pragma once

#include "Assistant/AssistantMessageParser.h"
#include "Models/ChatMessage.h"
#include "UI/Assistant/AgentStep.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantProse.h"
#include "UI/Composer/ThemedView.h"

#include <QTextBrowser>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QPushButton;
class QVBoxLayout;

namespace ovix {

class ProseView;

// What one row of the conversation shows. Rows are equal when everything
// drawn is equal: the callbacks take no part, so fresh callbacks alone never
// rebuild a row.
struct AssistantMessageRow {
    ChatMessage message;
    double fontSize = 13;
    bool showsAuthor = false;
    bool isStreaming = false;
    std::vector<AgentStep> steps;
    bool canInsert = false;
    bool canExecute = false;
    bool offersExecute = true;
    std::uint64_t textEpoch = 0; // see MessageRowInputs; no part in equality
    std::function<void(const QString &)> insert;
    std::function<void(const QString &)> requestExecute;

    friend bool operator==(const AssistantMessageRow &a, const AssistantMessageRow &b)
    {
        return a.message == b.message && a.fontSize == b.fontSize && a.showsAuthor == b.showsAuthor
            && a.isStreaming == b.isStreaming && a.steps == b.steps && a.canInsert == b.canInsert
            && a.canExecute == b.canExecute && a.offersExecute == b.offersExecute;
    }
};

// One message of the conversation: author line, images, the body (the
// user's text, or an answer's prose and code cards), the agent's steps and
// "Copiar resposta". Its "Copiar" action (the context menu, for keyboards
// and screen readers) copies an answer's raw text at any time. An answer
// whose text alone changed keeps its parts that did not change and extends
// the one that grew at its end, so a streamed delta costs its own length,
// not the answer's. Main thread.
class AssistantMessageRowView final : public ThemedView
{
    Q_OBJECT

public:
    explicit AssistantMessageRowView(QWidget *parent = nullptr);

    // Rebuilds only when `row` differs from the one shown; the callbacks are
    // taken either way.
    void setRow(AssistantMessageRow row);
    const AssistantMessageRow &row() const { return m_row; }
    // How many times the content was built whole, for tests; a body
    // brought up to date in place does not count.
    int buildCount() const { return m_builds; }

    QAction *copyAction() const { return m_copyAction; }
    QPushButton *copyAnswerButton() const { return m_copyAnswer; }

protected:
    void restyle() override;

private:
    struct Colors {
        QColor primary;
        QColor secondary;
        QColor accent;
        friend bool operator==(const Colors &, const Colors &) = default;
    };
    // One widget per part of an answer, in order.
    struct BodyPart {
        AssistantMessagePart part;
        QWidget *widget = nullptr;
    };

    void rebuild();
    bool updateBody(const AssistantMessageRow &next, bool grew);
    QWidget *makePart(const AssistantMessagePart &part, ProseView *reusable);
    AssistantCodeCard::Content cardContent(const AssistantMessagePart::Code &code, const AssistantMessageRow &row);
    std::vector<AssistantMessagePart> bodyParts() const;
    std::optional<std::vector<AssistantMessagePart>> grownParts(const QString &text, bool grew);
    void placeCopyAnswer(const AssistantMessageRow &row);
    void showParts();
    void copyAnswer() const;

    AssistantMessageRow m_row;
    bool m_built = false;
    bool m_onlyBlockGrew = false; // what grownParts found: the open block at the end grew, nothing else
    std::size_t m_keptParts = 0;  // and how many parts before the one it took up again stayed
    qsizetype m_resumedPart = -1; // that part
    AssistantMessageParser::Resume m_resume; // where the parse of the text shown can be taken up again
    int m_builds = 0;
    Colors m_colors;
    std::vector<BodyPart> m_body;
    QVBoxLayout *m_layout;
    QAction *m_copyAction;
    QPushButton *m_copyAnswer = nullptr;
};

// Answer prose as styled, selectable text as tall as it wraps; only web
// links open, checked again at the click. Screen readers get the text
// through the text view's own interface.
class ProseView final : public QTextBrowser
{
    Q_OBJECT

public:
    ProseView(const QString &prose, double fontSize, const QColor &textColor, const QColor &linkColor,
              QWidget *parent = nullptr);

    // At most this many characters are laid out at once; fewer when laying
    // them out would take more than kStretchBudgetNs.
    static constexpr qsizetype kStretch = 4096;
    static constexpr qsizetype kMinStretch = 256;
    static constexpr qint64 kStretchBudgetNs = 4'000'000;

    // What shows; it catches up with what was set a stretch at a time.
    const QString &prose() const { return m_prose; }
    bool isCatchingUp() const { return m_prefixKnown ? m_prose.size() != m_target.size() : m_prose != m_target; }
    double fontSize() const { return m_fontSize; }
    QColor textColor() const;
    QColor linkColor() const { return m_linkColor; }
    // Shows `prose`: when it extends the text shown only what it adds is
    // laid out (the text after the last settled line start is styled
    // again), at most a stretch each turn of the event loop; otherwise the
    // document is filled again. `grew` says `prose` is the text set last
    // with more at its end, when it is no shorter: then what came before
    // is not compared.
    void setProse(const QString &prose, bool grew = false);
    // How often the document was filled whole, for tests.
    int fills() const { return m_fills; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void catchUp();
    void fill();
    void settle(qsizetype settled);
    void fit();

    QString m_prose;
    QString m_target;
    bool m_prefixKnown = true; // what shows is known to begin what was set
    bool m_catchingUp = false;
    qsizetype m_stretch = kStretch;
    qsizetype m_settled = 0;    // where the text's settled stretch ends
    qsizetype m_settledEnd = 0; // and where it ends in the document
    std::vector<ProseRun> m_tail; // the runs after it, as shown
    double m_fontSize;
    QColor m_linkColor;
    int m_fills = 0;
};

} // namespace ovix
