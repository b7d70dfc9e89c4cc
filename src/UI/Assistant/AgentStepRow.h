#pragma once

#include "UI/Assistant/AgentStep.h"
#include "UI/Composer/ThemedView.h"

#include <QAbstractButton>

class QLabel;
class QVariantAnimation;

namespace ovix {

class AssistantSymbolView;
class DisclosureButton;

// One command the agent ran: its first line and status in a header read as
// one element, the failure text, and a disclosure that opens the whole
// command and its output. Whether the details are open is kept per step id,
// so a rebuilt row opens as the user left it. Main thread.
class AgentStepRow final : public ThemedView
{
    Q_OBJECT

public:
    // A box shows its text whole under both bounds, else scrolls at 180 px.
    static constexpr qsizetype kWholeBoxBytes = 600;   // UTF-8, exclusive
    static constexpr qsizetype kWholeBoxLines = 10;    // inclusive
    static constexpr int kScrollingBoxHeight = 180;
    static bool showsWhole(const QString &text);

    struct Status {
        QString text;   // empty for the failed state's symbol
        enum class Role : std::uint8_t { textSecondary, danger, warning } role = Role::textSecondary;
        friend bool operator==(const Status &, const Status &) = default;
    };
    static Status status(const AgentStep::State &state);

    AgentStepRow(const AgentStep &step, double fontSize, QWidget *parent = nullptr);

    const AgentStep &step() const { return m_step; }
    bool showsDetails() const { return m_open; }
    void setShowsDetails(bool open);

    QWidget *header() const { return m_header; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *failureLabel() const { return m_failure; }
    DisclosureButton *disclosure() const { return m_disclosure; }
    // The open boxes: the command's and the output's, when shown.
    QWidget *commandBox() const { return m_commandBox; }
    QWidget *outputBox() const { return m_outputBox; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override;

private:
    QWidget *makeBox(const QString &text, const QString &title, const QString &accessibleName);
    void layoutDetails();

    AgentStep m_step;
    double m_fontSize;
    bool m_open = false;
    QWidget *m_header;
    AssistantSymbolView *m_symbol;
    QLabel *m_firstLine;
    QLabel *m_extra = nullptr;
    QLabel *m_status = nullptr;
    AssistantSymbolView *m_failedSymbol = nullptr;
    class AssistantSpinner *m_spinner = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_details = nullptr;
    DisclosureButton *m_disclosure = nullptr;
    QWidget *m_commandBox = nullptr;
    QWidget *m_outputBox = nullptr;
};

// A text button led by a chevron that turns a quarter while expanded.
class DisclosureButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit DisclosureButton(const QString &text, QWidget *parent = nullptr);
    void setExpanded(bool expanded, bool animated);
    bool isExpanded() const { return m_expanded; }
    qreal angle() const { return m_angle; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    qreal m_angle = 0;
    QColor m_color = Qt::gray;
    QVariantAnimation *m_turn;
};

} // namespace ovix
