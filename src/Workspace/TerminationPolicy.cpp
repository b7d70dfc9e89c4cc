/*
 * Turns measured tab facts into what a close or quit would lose, and that into the Portuguese
 * question shown before it. closeRisk reduces one tab's facts to a TabCloseRisk; the span
 * functions sum such risks over a window's tabs or over all windows; the three message functions
 * take those sums and return a text, or nothing when nothing is at stake. Each function keeps no
 * state, so callers may measure and ask in any order.
 */
#include "Workspace/TerminationPolicy.h"

#include <QStringList>

#include <algorithm>

namespace ovix {

bool TerminationPolicy::isActive(bool isRunning, bool isShellReady)
{
    // A running process with the shell back at its prompt is idle, and a stopped process has
    // nothing left to end.
    return isRunning && !isShellReady;
}

bool TerminationPolicy::isDraft(QStringView text)
{
    // Any one non-space character makes a draft, so "  \n\t" is not a draft but " ls" is. An empty
    // view has no characters, so it is never a draft.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

TerminationPolicy::TabCloseRisk TerminationPolicy::closeRisk(const TabState &tab)
{
    // The two input bars count as one draft flag: either holding text is enough.
    return TabCloseRisk{
        .hasActiveSession = isActive(tab.isRunning, tab.isShellReady),
        .pendingImageCount = tab.imageCount,
        .hasConversation = tab.hasConversation,
        .hasDraft = isDraft(tab.terminalDraft) || isDraft(tab.assistantDraft),
    };
}

bool TerminationPolicy::hasActiveSessions(std::span<const TabCloseRisk> tabs)
{
    return std::any_of(tabs.begin(), tabs.end(), [](const TabCloseRisk &tab) { return tab.hasActiveSession; });
}

int TerminationPolicy::conversationCount(std::span<const TabCloseRisk> tabs)
{
    return int(std::count_if(tabs.begin(), tabs.end(), [](const TabCloseRisk &tab) { return tab.hasConversation; }));
}

int TerminationPolicy::pendingImageCount(std::span<const TabCloseRisk> tabs)
{
    // Negative counts are clamped to zero before summing, so tabs with 2, -1 and 3 images give 5,
    // not 4.
    int count = 0;
    for (const TabCloseRisk &tab : tabs)
        count += std::max(tab.pendingImageCount, 0);
    return count;
}

bool TerminationPolicy::hasDrafts(std::span<const TabCloseRisk> tabs)
{
    return std::any_of(tabs.begin(), tabs.end(), [](const TabCloseRisk &tab) { return tab.hasDraft; });
}

std::optional<QString> TerminationPolicy::closeTabMessage(const TabCloseRisk &risk, const QString &tabTitle,
                                                          bool closesWindow)
{
    // An empty risk means nothing would be lost, so the tab closes without being asked about.
    if (risk.isEmpty())
        return std::nullopt;
    QStringList sentences;
    // The first sentence is always there and names the tab; when it is the window's last tab it
    // also says the window goes with it. For a risk with only hasDraft and the title "Build", the
    // text is this sentence followed by the drafts sentence.
    sentences << QStringLiteral("A aba \u201C") + tabTitle
            + (closesWindow ? QStringLiteral("\u201D é a última desta janela: ela será fechada junto.")
                            : QStringLiteral("\u201D será fechada."));
    if (risk.hasActiveSession)
        sentences << QStringLiteral("O processo ou a conexão ativos serão encerrados.");
    if (risk.hasConversation)
        sentences << QStringLiteral("A conversa do Assistente não é salva e será perdida.");
    if (risk.pendingImageCount > 0)
        sentences << QStringLiteral("As imagens ainda não enviadas serão descartadas.");
    if (risk.hasDraft)
        sentences << QStringLiteral("Os rascunhos da aba serão descartados.");
    return sentences.join(u' ');
}

std::optional<QString> TerminationPolicy::confirmationMessage(bool hasActiveSessions, int pendingImageCount,
                                                              int conversationSessions, bool closingWindow,
                                                              DraftSaving drafts, bool hasUnsavedDrafts)
{
    // Drafts alone do not ask when hasUnsavedDrafts is false, because the written state keeps
    // them.
    if (!hasActiveSessions && pendingImageCount <= 0 && conversationSessions <= 0 && !hasUnsavedDrafts)
        return std::nullopt;
    const QString when = closingWindow ? QStringLiteral("ao fechar") : QStringLiteral("ao encerrar");
    QStringList sentences;
    if (hasActiveSessions) {
        sentences << QStringLiteral("Há processos ou conexões ativos. ")
                + (closingWindow ? QStringLiteral("Fechar a janela") : QStringLiteral("Fechar o aplicativo"))
                + QStringLiteral(" encerra essas sessões.");
    }
    // One conversation takes singular wording; two or more put the count in the text with plural
    // wording. Both end with when the loss happens ("ao fechar" or "ao encerrar").
    if (conversationSessions > 0) {
        const bool one = conversationSessions == 1;
        sentences << QStringLiteral("Há ")
                + (one ? QStringLiteral("uma conversa do Assistente")
                       : QString::number(conversationSessions) + QStringLiteral(" conversas do Assistente"))
                + QStringLiteral(" que não ") + (one ? QStringLiteral("é salva") : QStringLiteral("são salvas"))
                + QStringLiteral(". ") + (one ? QStringLiteral("Ela será perdida") : QStringLiteral("Elas serão perdidas"))
                + u' ' + when + u'.';
    }
    // The drafts sentence promises only what the written state keeps.
    const QString images = QStringLiteral("Há imagens ainda não enviadas. Elas serão descartadas ") + when;
    switch (drafts) {
    case DraftSaving::all:
        sentences << (pendingImageCount <= 0 ? QStringLiteral("O texto dos rascunhos será salvo.")
                                             : images + QStringLiteral("; somente o texto dos rascunhos será salvo."));
        break;
    case DraftSaving::reopenedWindowOnly:
        sentences << (pendingImageCount <= 0
                          ? QStringLiteral("O texto dos rascunhos da janela que o OVIX reabre será salvo.")
                          : images
                              + QStringLiteral("; somente o texto dos rascunhos da janela que o OVIX reabre será salvo."));
        break;
    case DraftSaving::none:
        if (pendingImageCount > 0)
            sentences << images + u'.';
        sentences << QStringLiteral("O texto dos rascunhos não será salvo.");
        break;
    }
    return sentences.join(u' ');
}

std::optional<QString> TerminationPolicy::otherWindowCloseMessage(bool hasActiveSessions, int pendingImageCount,
                                                                  int conversationSessions, bool hasDrafts)
{
    if (!hasActiveSessions && pendingImageCount <= 0 && conversationSessions <= 0 && !hasDrafts)
        return std::nullopt;
    QStringList sentences;
    // This opening sentence is always there, because the drafts of a window whose state is not
    // written are always lost.
    sentences << QStringLiteral("As abas desta janela serão fechadas e seus rascunhos serão descartados.");
    if (hasActiveSessions)
        sentences << QStringLiteral("Os processos ativos serão encerrados.");
    // Zero or fewer conversations add no sentence; one takes the singular wording; more put their
    // count in the text.
    if (conversationSessions == 1)
        sentences << QStringLiteral("A conversa do Assistente não é salva e será perdida.");
    else if (conversationSessions > 1)
        sentences << QStringLiteral("As ") + QString::number(conversationSessions)
                + QStringLiteral(" conversas do Assistente não são salvas e serão perdidas.");
    if (pendingImageCount > 0)
        sentences << QStringLiteral("As imagens ainda não enviadas serão descartadas.");
    return sentences.join(u' ');
}

} // namespace ovix
