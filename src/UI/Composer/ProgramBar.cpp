/*
 * Builds the bar shown while a running program owns the keyboard and keeps its reason fitted to
 * the width. ProgramReason::make chooses the text, the short text and the symbol from the agent
 * flag and the input mode. refresh() runs on each session or tab signal that can change them: it
 * rebuilds the reason, sets the group's tooltip and accessible name and decides whether the return
 * button shows. It then restyles and refits. fitReason(), which also runs on every resize, picks
 * the full text, the short text or the symbol alone by measured width.
 */
#include "UI/Composer/ProgramBar.h"

#include "Terminal/TerminalSession.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/FolderChip.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

namespace ovix {

ProgramReason ProgramReason::make(bool keyboardInTerminalForAgent, const TerminalInputMode &mode)
{
    using Reason = TerminalInputMode::ProgramReason;
    const std::optional<Reason> reason = mode.programReason();
    const ProgramReason keyboard{QStringLiteral("Teclado no terminal"), QStringLiteral("Teclado no terminal"),
                                 ComposerSymbol::keyboard};
    // The agent's hold on the keyboard outranks every reason but a secret prompt, so a password
    // prompt is still named as such.
    if (keyboardInTerminalForAgent && reason != Reason::secretPrompt)
        return keyboard;
    if (reason == Reason::userFocusedTerminal)
        return keyboard;
    if (reason == Reason::awaitingRemotePrompt)
        return {QStringLiteral("Aguardando o prompt remoto · teclado no terminal"),
                QStringLiteral("Aguardando o prompt remoto"), ComposerSymbol::network};
    if (reason == Reason::secretPrompt)
        return {QStringLiteral("Resposta secreta · digite no terminal"), QStringLiteral("Resposta secreta"),
                ComposerSymbol::lock};
    // Any other reason, and no reason at all (an empty optional equals none of the cases), gets
    // the generic running-program line.
    return {QStringLiteral("Programa em execução · teclado no terminal"), QStringLiteral("Teclado no terminal"),
            ComposerSymbol::keyboard};
}

ProgramBar::ProgramBar(TerminalTab &tab, const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_tab(&tab), m_chip(new FolderChip(tab.session(), false, this)),
      m_reasonBox(new QWidget(this)), m_symbol(new SymbolView(ComposerSymbol::keyboard, 12, m_reasonBox)),
      m_text(new ElidedLabel(Qt::ElideRight, m_reasonBox)),
      m_return(new QPushButton(QStringLiteral("Voltar à barra"), this))
{
    setTextSize(this, 12);
    // The height is fixed at kHeight (32).
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addWidget(m_chip);
    auto *reasonRow = new QHBoxLayout(m_reasonBox);
    reasonRow->setContentsMargins(0, 0, 0, 0);
    reasonRow->setSpacing(6);
    reasonRow->addWidget(m_symbol);
    // The label takes the stretch, so the symbol keeps its own size and the text gets what is
    // left.
    reasonRow->addWidget(m_text, 1);
    // Expanding lets the reason group take the free width that fitReason() measures.
    m_reasonBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_reasonBox, 1);
    row->addSpacing(8);
    m_return->setFlat(true);
    m_return->setAutoDefault(false);
    m_return->setToolTip(withKey(QStringLiteral("Devolve o teclado à barra de digitação"), keys.focusInput));
    row->addWidget(m_return);
    connect(m_return, &QPushButton::clicked, this, [this] {
        if (returnToComposer)
            returnToComposer();
    });

    TerminalSession &session = tab.session();
    // Each of these signals can change the reason or the button, and each one reruns the whole
    // refresh.
    connect(&session, &TerminalSession::inputModeChanged, this, &ProgramBar::refresh);
    connect(&session, &TerminalSession::userFocusedTerminalChanged, this, &ProgramBar::refresh);
    connect(&tab, &TerminalTab::agentChanged, this, &ProgramBar::refresh);
    connect(&tab, &TerminalTab::modeChanged, this, &ProgramBar::refresh);
    // The first refresh fills the bar before any signal arrives.
    refresh();
}

void ProgramBar::refresh()
{
    if (!m_tab)
        return;
    const TerminalSession &session = m_tab->session();
    const bool forAgent = m_tab->keyboardInTerminalForAgent();
    m_reason = ProgramReason::make(forAgent, session.inputMode());
    m_reasonBox->setToolTip(m_reason.text);
    m_reasonBox->setAccessibleName(m_reason.text);
    // The button shows only when the agent or the user turned the keyboard to the terminal, the
    // two cases that can be returned from; remote and secret prompts do not show it.
    m_return->setVisible(forAgent
                         || session.inputMode().programReason()
                             == TerminalInputMode::ProgramReason::userFocusedTerminal);
    restyle();
    fitReason();
}

QString ProgramBar::shownReasonText() const
{
    // With the symbol alone the shown text is empty, whatever the label last held.
    return m_variant == 2 ? QString() : m_text->fullText();
}

void ProgramBar::fitReason()
{
    const int room = m_reasonBox->width();
    const QFontMetrics metrics(m_text->font());
    // The 6 is the reason row's spacing and the +1 a pixel of slack. For example, room 200 and
    // symbol 12 give 18; a full text of 190 needs 209 and fails, while a short text of 120 needs
    // 139 and gives variant 1.
    const int symbolWidth = m_symbol->sizeHint().width() + 6;
    if (symbolWidth + metrics.horizontalAdvance(m_reason.text) + 1 <= room)
        m_variant = 0;
    else if (symbolWidth + metrics.horizontalAdvance(m_reason.shortText) + 1 <= room)
        m_variant = 1;
    else
        m_variant = 2;
    // The label gets the chosen text, or empty text and hidden for the symbol alone, so the row
    // never elides a variant that did not fit.
    m_text->setFullText(m_variant == 0 ? m_reason.text : m_variant == 1 ? m_reason.shortText : QString());
    m_text->setVisible(m_variant != 2);
}

void ProgramBar::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    // The base handler runs first; the fit then uses the reason group's width as it stands after
    // this resize.
    fitReason();
}

void ProgramBar::restyle()
{
    // The symbol is recoloured with the reason's current symbol, so refresh() must restyle after
    // changing the reason.
    const QColor secondary = toQColor(tokens().textSecondary);
    setTextColor(m_reasonBox, secondary);
    m_symbol->set(m_reason.symbol, 12, secondary);
}

} // namespace ovix
