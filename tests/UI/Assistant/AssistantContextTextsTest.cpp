// What the context chips and the consent sheet say: the row key, a chip's
// label before and after a preview, the sheet's rows and where it says the
// text goes for each configuration the workspace can choose.
#include "UI/Assistant/AssistantContextTexts.h"

#include "Account/AccountSession.h"
#include "UI/Workspace/WorkspaceViewFixture.h"
#include "support/TestPreferences.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

using Kind = AssistantContextKind;

// Tests the text functions of AssistantContextTexts against fixed expectations, mostly by running
// a table of cases through one function each. chip and item build inputs with short defaults: chip
// always sets its fourth field to "terminal", and item fills its text with as many 'x' characters
// as its declared byte count, so only the size, truncation and secret count shape a label. The
// last test builds a workspace fixture, so the provider it checks comes from the workspace's own
// configuration for tab 0 under each preference and sign-in state.
AssistantContextChip chip(Kind kind, const QString &title, const QString &detail = {})
{
    return AssistantContextChip{kind, title, detail, QStringLiteral("terminal")};
}

// truncated and secrets default to an uncut item with no hidden secrets.
AssistantContextBuild::Item item(Kind kind, qsizetype bytes, bool truncated = false, int secrets = 0)
{
    return AssistantContextBuild::Item{kind, QString(int(bytes), u'x'), bytes, truncated, secrets};
}

TEST(AssistantContextTexts, RowKeyNamesTheKindsInOrderAndTheRevision)
{
    // Each case pairs a chip list and a revision with the key rowKey must return.
    struct Case {
        std::vector<AssistantContextChip> chips;
        std::uint64_t revision;
        QString key;
    };
    // Kinds are joined by commas in chip order, then '#' and the revision: an empty list gives
    // "#0", and the largest 64-bit revision, 18446744073709551615, must print whole in decimal.
    const Case cases[] = {
        {{chip(Kind::commands, QStringLiteral("3 blocos")), chip(Kind::directory, QStringLiteral("Pasta")),
          chip(Kind::host, QStringLiteral("Host"))},
         12,
         QStringLiteral("commands,directory,host#12")},
        {{}, 0, QStringLiteral("#0")},
        {{chip(Kind::commands, QStringLiteral("1 bloco")), chip(Kind::screen, QStringLiteral("Tela visível")),
          chip(Kind::selection, QStringLiteral("Seleção")), chip(Kind::directory, QStringLiteral("Pasta")),
          chip(Kind::host, QStringLiteral("Host"))},
         18446744073709551615ull,
         QStringLiteral("commands,screen,selection,directory,host#18446744073709551615")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AssistantContextTexts::rowKey(c.chips, c.revision), c.key);
}

TEST(AssistantContextTexts, ChipLabelShowsWhatTheLastPreviewFound)
{
    // read is the preview build for every sized case; its sizes sit around the 1024-byte step
    // between bytes and kilobytes.
    AssistantContextBuild read;
    // 1023 bytes shows as "1023 B" and 1024 as "1 KB"; 1536 shows as "2 KB", so a half kilobyte is
    // not cut down to 1.
    read.items = {item(Kind::commands, 1023), item(Kind::screen, 1024, true, 1), item(Kind::selection, 1536, false, 2),
                  item(Kind::directory, 2048), item(Kind::host, 4096)};
    AssistantContextBuild other; // a build that left the commands out
    other.items = {item(Kind::directory, 12)};
    using Label = AssistantContextTexts::ChipLabel;
    struct Case {
        const char *name;
        AssistantContextChip chip;
        const AssistantContextBuild *read;
        Label label;
    };
    // A label holds the shown text, whether the item was cut and a note on hidden secrets; the
    // note is singular for one secret and plural for two, and folder and host show no size even
    // with a large item.
    const Case cases[] = {
        {"before any preview", chip(Kind::commands, QStringLiteral("3 blocos"), QStringLiteral("make")), nullptr,
         {QStringLiteral("3 blocos"), false, QString()}},
        {"1,023 bytes in bytes", chip(Kind::commands, QStringLiteral("3 blocos")), &read,
         {QStringLiteral("3 blocos \u00B7 1023 B"), false, QString()}},
        {"1,024 bytes in kilobytes, cut, one secret", chip(Kind::screen, QStringLiteral("Tela visível")), &read,
         {QStringLiteral("Tela visível \u00B7 1 KB"), true, QStringLiteral("1 segredo ocultado")}},
        {"two secrets", chip(Kind::selection, QStringLiteral("Seleção")), &read,
         {QStringLiteral("Seleção \u00B7 2 KB"), false, QStringLiteral("2 segredos ocultados")}},
        {"the folder is never sized", chip(Kind::directory, QStringLiteral("Pasta"), QStringLiteral("/srv")), &read,
         {QStringLiteral("Pasta"), false, QString()}},
        {"the host is never sized", chip(Kind::host, QStringLiteral("Host"), QStringLiteral("maquina")), &read,
         {QStringLiteral("Host"), false, QString()}},
        {"no item of its kind", chip(Kind::commands, QStringLiteral("3 blocos")), &other,
         {QStringLiteral("3 blocos"), false, QString()}},
    };
    // SCOPED_TRACE puts the case name on any failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssistantContextTexts::chipLabel(c.chip, c.read), c.label);
    }
}

TEST(AssistantContextTexts, PreviewTextSaysWhyNothingGoes)
{
    AssistantContextBuild read;
    // The host item's text is returned as the preview; asking the same build for commands, which
    // it lacks, gives the nothing-to-send text.
    read.items = {AssistantContextBuild::Item{Kind::host, QStringLiteral("Host: maquina"), 13, false, 0}};
    EXPECT_EQ(AssistantContextTexts::previewText(read, Kind::host), QStringLiteral("Host: maquina"));
    EXPECT_EQ(AssistantContextTexts::previewText(read, Kind::commands), QStringLiteral("Nada para enviar neste item."));
    AssistantContextBuild timedOut;
    // A build whose secret hiding timed out gives the timeout text instead, here with no items at
    // all.
    timedOut.redactionTimedOut = true;
    EXPECT_EQ(AssistantContextTexts::previewText(timedOut, Kind::commands),
              QStringLiteral("Ocultar segredos demorou demais: a mensagem iria sem o contexto do terminal."));
}

TEST(AssistantContextTexts, RemoveButtonNamesTheChip)
{
    // The tooltip puts the chip title in lower case inside its sentence, while the accessible name
    // keeps the title as given.
    EXPECT_EQ(AssistantContextTexts::removeToolTip(QStringLiteral("Tela visível")),
              QStringLiteral("Não enviar tela visível nesta mensagem"));
    EXPECT_EQ(AssistantContextTexts::removeAccessibleName(QStringLiteral("Tela visível")),
              QStringLiteral("Remover Tela visível desta mensagem"));
    // A chip with a detail reads as "title, detail"; one without reads as its title alone.
    EXPECT_EQ(AssistantContextTexts::previewAccessibleName(chip(Kind::directory, QStringLiteral("Pasta"), QStringLiteral("/srv"))),
              QStringLiteral("Pasta, /srv"));
    EXPECT_EQ(AssistantContextTexts::previewAccessibleName(chip(Kind::screen, QStringLiteral("Tela visível"))),
              QStringLiteral("Tela visível"));
}

TEST(AssistantContextTexts, ConsentRowsFollowModeAndSecretHiding)
{
    using Row = AssistantContextTexts::ConsentRow;
    // limits and chips are the same in both modes; only the first row, naming the mode, and the
    // third, on secret hiding, change.
    const Row limits{QStringLiteral("scalemass"),
                     QStringLiteral("No máximo 32 KB por mensagem; o que é mais antigo é cortado primeiro."), false};
    const Row chips{QStringLiteral("chip.extension"),
                    QStringLiteral("Os chips acima do campo mostram o que vai, e o x tira cada item de uma mensagem."),
                    false};
    struct Case {
        AssistantContextMode mode;
        bool redacts;
        std::vector<Row> rows;
    };
    // The third field marks a warning row: only the case with secret hiding off sets it, with a
    // warning symbol instead of the eye.
    const Case cases[] = {
        {kDefaultAssistantContextMode, true,
         {{QStringLiteral("terminal"), QStringLiteral("Contexto enviado: Últimos 5 comandos"), false}, limits,
          {QStringLiteral("eye.slash"),
           QStringLiteral("Segredos conhecidos (chaves, tokens, senhas) são trocados por \"[segredo oculto]\" antes de sair."),
           false},
          chips}},
        {AssistantContextMode::allVisible, false,
         {{QStringLiteral("terminal"), QStringLiteral("Contexto enviado: Tudo visível"), false}, limits,
          {QStringLiteral("exclamationmark.triangle"),
           QStringLiteral("Ocultar segredos está desligado: nada será mascarado."), true},
          chips}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AssistantContextTexts::consentRows(c.mode, c.redacts), c.rows);
}

TEST(AssistantContextTexts, ConsentNamesTheProviderTheTabUses)
{
    // Pointing the workspace at test preferences lets setUseOVIXAI below change what the workspace
    // reads.
    ViewWorkspace workspace;
    TestAssistantPreferences preferences;
    workspace->assistantPreferences = &preferences.preferences;
    std::optional<AccountUser> user;
    // accountUser returns whatever user holds when called, so each case signs in or out by
    // assigning it.
    workspace->accountUser = [&user] { return user; };
    const QString profiles = QStringLiteral(
        "Para responder, o Assistente precisa ler o que o terminal mostrou. O texto vai ao provedor que você escolheu "
        "para este perfil.");
    const QString own = QStringLiteral(
        "Para responder, o Assistente precisa ler o que o terminal mostrou. O texto vai ao OVIX AI, pela sua conta.");
    struct Case {
        const char *name;
        bool useOVIXAI;
        bool signedIn;
        QString explanation;
    };
    // The own-service text is expected only when the service is on and someone is signed in; the
    // other two cases fall back to the per-profile text.
    const Case cases[] = {
        {"own service on and signed in", true, true, own},
        {"own service on, nobody signed in", true, false, profiles},
        {"own service off", false, true, profiles},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.preferences.setUseOVIXAI(c.useOVIXAI);
        // A fresh random id for each case; only whether a user is present matters here.
        user = c.signedIn ? std::optional(AccountUser{QUuid::createUuid(), QStringLiteral("ana@example.com")})
                          : std::nullopt;
        // The workspace derives tab 0's provider from the preferences and the user, and
        // consentExplanation maps that provider to text.
        const AssistantProvider provider = workspace->assistantConfiguration(workspace.tab(0)).provider;
        EXPECT_EQ(AssistantContextTexts::consentExplanation(provider), c.explanation);
    }
}

} // namespace
