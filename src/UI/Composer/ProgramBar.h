#pragma once

#include "Terminal/TerminalInputMode.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>
#include <QString>

#include <functional>

class QPushButton;

namespace ovix {

class ElidedLabel;
class FolderChip;
class TerminalTab;

// Why typing goes to the terminal: the full line, a shorter one for a
// narrow bar, and the symbol shown with them.
struct ProgramReason {
    QString text;
    QString shortText;
    ComposerSymbol symbol;

    static ProgramReason make(bool keyboardInTerminalForAgent, const TerminalInputMode &mode);
    friend bool operator==(const ProgramReason &, const ProgramReason &) = default;
};

// The bar shown instead of the destination bar and the input bar while a
// running program owns the keyboard: the folder chip, the reason (shortened
// and then reduced to its symbol when narrow) and, when the user or the
// agent turned the keyboard to the terminal, "Voltar à barra". Main thread.
class ProgramBar final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;

    ProgramBar(TerminalTab &tab, const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    const ProgramReason &reason() const { return m_reason; }
    // 0 the full text, 1 the short text, 2 the symbol alone.
    int shownReasonVariant() const { return m_variant; }
    QString shownReasonText() const;
    // The reason's group; its tooltip and screen-reader name are the full text.
    QWidget *reasonView() const { return m_reasonBox; }
    QPushButton *returnButton() const { return m_return; }
    FolderChip *folderChip() const { return m_chip; }

    // "Voltar à barra": the keyboard back to the input bar.
    std::function<void()> returnToComposer;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle() override;

private:
    void refresh();
    void fitReason();

    QPointer<TerminalTab> m_tab;
    ProgramReason m_reason;
    FolderChip *m_chip;
    QWidget *m_reasonBox;
    SymbolView *m_symbol;
    ElidedLabel *m_text;
    QPushButton *m_return;
    int m_variant = 0;
};

} // namespace ovix
