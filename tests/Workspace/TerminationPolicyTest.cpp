/*
 * Checks TerminationPolicy, the functions that decide whether closing a tab, a window or the app
 * needs a confirmation and what its Portuguese text says. closeRisk reduces one tab's state to a
 * TabCloseRisk, the window helpers combine a list of risks, and the message builders take a risk
 * or the combined counts and return no text when nothing would be lost. Expected texts are C
 * strings with nullptr for no question, turned into optionals by expectedText.
 */
#include "Workspace/TerminationPolicy.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

using namespace ovix;

namespace {

using CloseRisk = TerminationPolicy::TabCloseRisk;
using CloseTabState = TerminationPolicy::TabState;
using QuitDraftSaving = TerminationPolicy::DraftSaving;

// nullptr becomes nullopt so rows can write nullptr where no confirmation is expected; other texts
// are decoded as UTF-8 for their accents and curly quotes.
std::optional<QString> expectedText(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// A session counts as active only when the first argument is true and the second false; the other
// three combinations are not active.
TEST(TerminationPolicy, ASessionIsActiveWhileItRunsAwayFromItsPrompt)
{
    EXPECT_FALSE(TerminationPolicy::isActive(false, false));
    EXPECT_FALSE(TerminationPolicy::isActive(false, true));
    EXPECT_TRUE(TerminationPolicy::isActive(true, false));
    EXPECT_FALSE(TerminationPolicy::isActive(true, true)) << "a shell idle at its prompt";
}

// Drafts count only with non-blank text: " \n\t " is no draft, "  x\n" is one, and "?" in the
// assistant bar counts even when the terminal bar holds only "\n". Running without a ready shell
// is an active session, running with one is not.
TEST(TerminationPolicy, ATabsRiskCountsOnlyDraftsWithVisibleText)
{
    struct Case {
        const char *name;
        CloseTabState tab;
        CloseRisk risk;
    };
    const Case cases[] = {
        {"idle shell, blank bars", {.isRunning = true, .isShellReady = true, .terminalDraft = " \n\t "}, {}},
        {"ended session", {.isRunning = false}, {}},
        {"running command", {.isRunning = true}, {.hasActiveSession = true}},
        {"terminal draft", {.terminalDraft = "  x\n"}, {.hasDraft = true}},
        {"assistant draft", {.terminalDraft = "\n", .assistantDraft = "?"}, {.hasDraft = true}},
        {"images and conversation", {.imageCount = 2, .hasConversation = true},
         {.pendingImageCount = 2, .hasConversation = true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CloseRisk risk = TerminationPolicy::closeRisk(c.tab);
        EXPECT_EQ(risk, c.risk);
        // isEmpty must agree with equality to a default risk, so every field takes part in it.
        EXPECT_EQ(risk.isEmpty(), c.risk == CloseRisk());
    }
}

// Flags combine as any-of and counts as sums: conversations in two of three tabs give 2, images 2
// + 1 give 3; an empty list has no sessions and no drafts.
TEST(TerminationPolicy, WindowSumsOverTabs)
{
    const std::vector<CloseRisk> tabs{{.pendingImageCount = 2, .hasConversation = true},
                                 {.hasActiveSession = true, .pendingImageCount = 1},
                                 {.hasConversation = true, .hasDraft = true}};
    EXPECT_TRUE(TerminationPolicy::hasActiveSessions(tabs));
    EXPECT_EQ(TerminationPolicy::conversationCount(tabs), 2);
    EXPECT_EQ(TerminationPolicy::pendingImageCount(tabs), 3);
    EXPECT_TRUE(TerminationPolicy::hasDrafts(tabs));
    EXPECT_FALSE(TerminationPolicy::hasActiveSessions({}));
    EXPECT_FALSE(TerminationPolicy::hasDrafts({}));
}

// No text for an empty risk; otherwise the title goes between curly quotes unchanged, even when
// empty or holding quotes, and the sentences follow a fixed order: session, conversation, images,
// drafts.
TEST(TerminationPolicy, ClosingATab)
{
    struct Case {
        CloseRisk risk;
        const char *title;
        bool closesWindow;
        const char *text;
    };
    // closesWindow changes only the opening sentence, which says the window closes with its last
    // tab.
    const Case cases[] = {
        {{}, "zsh", false, nullptr},
        {{.hasActiveSession = true}, "zsh", false,
         "A aba “zsh” será fechada. O processo ou a conexão ativos serão encerrados."},
        {{.hasActiveSession = true}, "zsh", true,
         "A aba “zsh” é a última desta janela: ela será fechada junto. "
         "O processo ou a conexão ativos serão encerrados."},
        {{.hasDraft = true}, "", false, "A aba “” será fechada. Os rascunhos da aba serão descartados."},
        {{.hasConversation = true}, "diz \"oi\" “já”", false,
         "A aba “diz \"oi\" “já”” será fechada. A conversa do Assistente não é salva e será perdida."},
        {{.hasActiveSession = true, .pendingImageCount = 1, .hasConversation = true, .hasDraft = true}, "srv", false,
         "A aba “srv” será fechada. O processo ou a conexão ativos serão encerrados. "
         "A conversa do Assistente não é salva e será perdida. As imagens ainda não enviadas serão descartadas. "
         "Os rascunhos da aba serão descartados."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "nothing");
        EXPECT_EQ(TerminationPolicy::closeTabMessage(c.risk, QString::fromUtf8(c.title), c.closesWindow),
                  expectedText(c.text));
    }
}

// closingWindow picks "Fechar a janela" and "ao fechar" over the app wording; one conversation is
// worded in the singular, more give the count; negative counts act as zero.
TEST(TerminationPolicy, ClosingTheOnlyWindowOrQuitting)
{
    struct Case {
        bool active;
        int images;
        int conversations;
        bool closingWindow;
        QuitDraftSaving drafts;
        bool unsavedDrafts;
        const char *text;
    };
    // With images the draft promise merges into the image sentence as "somente ..." unless drafts
    // are not saved at all; with reopenedWindowOnly or none, unsaved drafts alone are enough to
    // ask, while with none and nothing else there is no question.
    const Case cases[] = {
        {false, 0, 0, true, QuitDraftSaving::all, false, nullptr},
        {false, 0, 0, false, QuitDraftSaving::all, false, nullptr},
        {false, -1, -2, false, QuitDraftSaving::reopenedWindowOnly, false, nullptr},
        {true, 0, 0, false, QuitDraftSaving::all, false,
         "Há processos ou conexões ativos. Fechar o aplicativo encerra essas sessões. "
         "O texto dos rascunhos será salvo."},
        {true, 0, 0, true, QuitDraftSaving::all, false,
         "Há processos ou conexões ativos. Fechar a janela encerra essas sessões. O texto dos rascunhos será salvo."},
        {false, 0, 2, true, QuitDraftSaving::all, false,
         "Há 2 conversas do Assistente que não são salvas. Elas serão perdidas ao fechar. "
         "O texto dos rascunhos será salvo."},
        {false, 3, 1, false, QuitDraftSaving::all, false,
         "Há uma conversa do Assistente que não é salva. Ela será perdida ao encerrar. "
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar; "
         "somente o texto dos rascunhos será salvo."},
        {true, 1, 3, false, QuitDraftSaving::all, false,
         "Há processos ou conexões ativos. Fechar o aplicativo encerra essas sessões. "
         "Há 3 conversas do Assistente que não são salvas. Elas serão perdidas ao encerrar. "
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar; "
         "somente o texto dos rascunhos será salvo."},
        // Only the window that is reopened writes its drafts.
        {true, 0, 0, false, QuitDraftSaving::reopenedWindowOnly, true,
         "Há processos ou conexões ativos. Fechar o aplicativo encerra essas sessões. "
         "O texto dos rascunhos da janela que o OVIX reabre será salvo."},
        {false, 2, 0, false, QuitDraftSaving::reopenedWindowOnly, false,
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar; "
         "somente o texto dos rascunhos da janela que o OVIX reabre será salvo."},
        {false, 0, 0, false, QuitDraftSaving::reopenedWindowOnly, true,
         "O texto dos rascunhos da janela que o OVIX reabre será salvo."},
        // Nothing is written when the saved state could not be read.
        {false, 0, 1, false, QuitDraftSaving::none, false,
         "Há uma conversa do Assistente que não é salva. Ela será perdida ao encerrar. "
         "O texto dos rascunhos não será salvo."},
        {false, 4, 0, false, QuitDraftSaving::none, true,
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar. O texto dos rascunhos não será salvo."},
        {false, 0, 0, false, QuitDraftSaving::none, true, "O texto dos rascunhos não será salvo."},
        {false, 0, 0, false, QuitDraftSaving::none, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "nothing");
        EXPECT_EQ(TerminationPolicy::confirmationMessage(c.active, c.images, c.conversations, c.closingWindow,
                                                         c.drafts, c.unsavedDrafts),
                  expectedText(c.text));
    }
}

// A window whose state is not written always opens with the discard sentence, even when drafts is
// false, as long as anything else is at risk; then sessions, conversations by count, and images.
TEST(TerminationPolicy, ClosingAWindowWhoseStateIsNotWritten)
{
    struct Case {
        bool active;
        int images;
        int conversations;
        bool drafts;
        const char *text;
    };
    const Case cases[] = {
        {false, 0, 0, false, nullptr},
        {false, 0, 0, true, "As abas desta janela serão fechadas e seus rascunhos serão descartados."},
        {true, 0, 3, false,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados. "
         "Os processos ativos serão encerrados. As 3 conversas do Assistente não são salvas e serão perdidas."},
        {false, 1, 1, true,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados. "
         "A conversa do Assistente não é salva e será perdida. As imagens ainda não enviadas serão descartadas."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "nothing");
        EXPECT_EQ(TerminationPolicy::otherWindowCloseMessage(c.active, c.images, c.conversations, c.drafts),
                  expectedText(c.text));
    }
}

} // namespace
