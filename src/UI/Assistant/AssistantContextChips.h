#pragma once

#include "Assistant/AssistantContextBuilder.h"
#include "Support/Coroutine.h"
#include "UI/Composer/ThemedView.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

namespace ovix {

class AssistantContextChipView;
class AssistantContextPreview;
class TerminalTab;
class Workspace;

// The row above the assistant's input bar: one chip per kind of terminal
// context that goes with the next message, the button that adds the
// visible screen, and each chip's preview of the exact text.
//
// It changes nothing but the tab's context draft and whether the tab's
// session follows the terminal's selection (while the row is shown). Main
// thread; the workspace and the tab may go first.
class AssistantContextChips final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    AssistantContextChips(Workspace &workspace, TerminalTab &tab, QWidget *parent = nullptr);
    ~AssistantContextChips() override;

    const std::vector<AssistantContextChip> &chips() const { return m_chips; }
    const QString &rowKey() const { return m_key; }
    const std::optional<AssistantContextKind> &previewing() const { return m_previewing; }
    const std::optional<AssistantContextBuild> &read() const { return m_read; }
    // Preview builds asked for and not yet answered.
    int previewsBuilding() const { return m_previewsBuilding; }

    // Opens the preview of `kind` once its build is there, or closes it
    // when it is the one open.
    void openPreview(AssistantContextKind kind);

    AssistantContextChipView *chipView(AssistantContextKind kind) const;
    QAbstractButton *addScreenButton() const { return m_addScreen; }
    AssistantContextPreview *popover() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // A change of the row key fades chips in and out.
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void restyle() override;

private:
    void evaluate();
    void syncChips(bool animate);
    void setPreviewing(std::optional<AssistantContextKind> kind);
    void addScreen();
    void remove(AssistantContextKind kind);
    void follow(bool on);
    // Builds the context for the row as it is now and opens `kind`'s
    // preview with it; `retries` more builds when the row changes meanwhile.
    void buildPreview(AssistantContextKind kind, int retries);
    static QCoro::Task<> awaitPreview(QPointer<AssistantContextChips> row, QCoro::Task<AssistantContextBuild> build,
                                      AssistantContextKind kind, QString key, std::uint64_t generation,
                                      std::uint64_t request, int retries);
    void previewBuilt(AssistantContextKind kind, const QString &key, std::uint64_t generation, std::uint64_t request,
                      AssistantContextBuild build, int retries);

    QPointer<Workspace> m_workspace;
    QPointer<TerminalTab> m_tab;
    std::vector<AssistantContextChip> m_chips;
    bool m_offer = false;
    QString m_key;
    // Counts key changes, so a key that comes back (a chip removed, then
    // added again) still marks older builds as stale.
    std::uint64_t m_generation = 0;
    bool m_evaluated = false;
    bool m_following = false;
    std::optional<AssistantContextKind> m_previewing;
    // Counts clicks on a preview: only the last click's build may open one,
    // so a slow earlier build never reopens what the user closed.
    std::uint64_t m_previewRequest = 0;
    int m_previewsBuilding = 0;
    std::optional<AssistantContextBuild> m_read;

    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_row = nullptr;
    QMap<AssistantContextKind, AssistantContextChipView *> m_views;
    QAbstractButton *m_addScreen = nullptr;
    QPointer<AssistantContextPreview> m_popover;
};

} // namespace ovix
