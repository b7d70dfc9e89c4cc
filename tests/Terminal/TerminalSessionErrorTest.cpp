/*
 * Checks the user-facing texts and the small pure rules that seed and steer a terminal session.
 * Each session error has a fixed Portuguese text, listed in the order allTerminalSessionErrors
 * returns; launch failures map onto the same texts. The tests also cover what each presentation
 * change does to focus, secret state and foreground, and how the starting folder, host, history
 * context, SSH target and font size are derived from a profile. The bookkeeping test creates three
 * fresh objects to show that each draws its own nonce.
 */
#include "Terminal/TerminalPresentation.h"
#include "Shell/TerminalSessionError.h"
#include "Terminal/TerminalSessionState.h"

#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace ovix;

namespace {

TEST(TerminalSessionErrorTest, everyCaseHasItsText)
{
    // Rows follow the order of allTerminalSessionErrors and are compared index by index, so
    // reordering or adding a case fails here.
    const std::pair<TerminalSessionError, const char *> rows[] = {
        {TerminalSessionError::notRunning, "A sessão de terminal está encerrada."},
        {TerminalSessionError::notAtPrompt,
         "Aguarde o prompt integrado ou use o teclado diretamente no terminal. "
         "Em SSH, ative a integração quando estiver no prompt remoto."},
        {TerminalSessionError::integrationInProgress, "Integrando o shell remoto; envie de novo em instantes."},
        {TerminalSessionError::invalidShell, "O shell configurado não é um executável acessível."},
        {TerminalSessionError::invalidSSHTarget, "Informe um alias SSH ou usuário@host, sem opções ou espaços."},
        {TerminalSessionError::remoteDisabledInTests, "Conexões SSH estão desativadas em OVIX_TEST_MODE."},
        {TerminalSessionError::invalidCommand,
         "O comando contém caracteres de controle que não podem ser enviados pelo editor."},
        {TerminalSessionError::oversizedCommand, "O comando excede o limite de 64 KiB do editor."},
    };
    const auto all = allTerminalSessionErrors();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].second);
        EXPECT_EQ(all[i], rows[i].first) << "cases out of order";
        EXPECT_EQ(errorDescription(rows[i].first), QString::fromUtf8(rows[i].second));
    }
}

// The launch plan keeps its own copy of three texts; a session showing the
// plan's failure must show the same words as its own error would.
TEST(TerminalSessionErrorTest, launchFailuresMapToTheSameTexts)
{
    using Kind = LaunchError::Kind;
    // FileSystem has no matching session error, so it maps to nullopt and no text is compared for
    // it.
    const std::pair<Kind, std::optional<TerminalSessionError>> rows[] = {
        {Kind::InvalidShell, TerminalSessionError::invalidShell},
        {Kind::InvalidSSHTarget, TerminalSessionError::invalidSSHTarget},
        {Kind::RemoteDisabledInTests, TerminalSessionError::remoteDisabledInTests},
        {Kind::FileSystem, std::nullopt},
    };
    for (const auto &[kind, expected] : rows) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(terminalSessionError(kind), expected);
        if (expected) {
            EXPECT_EQ(LaunchError::of(kind).description, errorDescription(*expected));
        }
    }
    // startFailureText prefixes "Falha ao iniciar: " to the description.
    EXPECT_EQ(startFailureText(errorDescription(TerminalSessionError::invalidShell)),
              QStringLiteral("Falha ao iniciar: O shell configurado não é um executável acessível."));
}

// Over all 25 pairs: every change resets user focus except starting -> raw; entering prompt or
// exited clears the secret state, while any other target rechecks it; foreground ends whenever the
// target is not foreground, so foreground -> foreground keeps it.
TEST(TerminalPresentationTest, whatEachWriteDoes)
{
    using P = TerminalPresentation;
    ASSERT_EQ(allTerminalPresentations().size(), 5u);
    for (const P from : allTerminalPresentations()) {
        for (const P to : allTerminalPresentations()) {
            SCOPED_TRACE(testing::Message() << presentationName(from) << " -> " << presentationName(to));
            const PresentationChange change{from, to};
            EXPECT_EQ(change.resetsUserFocus(), !(from == P::starting && to == P::raw));
            const bool clears = to == P::prompt || to == P::exited;
            EXPECT_EQ(change.secretState(), clears ? SecretStateOnEntry::clear : SecretStateOnEntry::recheck);
            EXPECT_EQ(change.endsForeground(), to != P::foreground);
        }
    }
}

// Builds a zsh profile rooted at /srv/projeto; only the SSH target and the font size vary between
// callers.
Profile profile(QString sshTarget, double fontSize = 13)
{
    Profile p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Trabalho");
    p.directory = QStringLiteral("/srv/projeto");
    p.sshTarget = std::move(sshTarget);
    p.shell = QStringLiteral("/bin/zsh");
    p.fontSize = fontSize;
    return p;
}

TEST(TerminalSessionStateTest, initialValuesFromTheProfile)
{
    struct Row {
        const char *what;
        QString target;
        QString folder;
        QString host;
        HistoryContext context;
        std::optional<QString> sshTarget;
    };
    // A blank target counts as local. With an SSH target the starting folder is empty, and the
    // host and history context keep the target exactly as typed, while sessionSSHTarget trims
    // blanks and line ends (" ana@box " -> "ana@box", "box\r\n" -> "box"). With no prompt seen
    // yet, isLocalContext follows whether a target exists.
    const Row rows[] = {
        {"local", QString(), QStringLiteral("/srv/projeto"), QStringLiteral("local"), HistoryContext::local(),
         std::nullopt},
        {"blank target", QStringLiteral(" \t\n"), QStringLiteral("/srv/projeto"), QStringLiteral("local"),
         HistoryContext::local(), std::nullopt},
        {"ssh with blanks kept as typed", QStringLiteral(" ana@box "), QString(), QStringLiteral(" ana@box "),
         HistoryContext::remote(QStringLiteral(" ana@box ")), QStringLiteral("ana@box")},
        {"ssh with a line end", QStringLiteral("box\r\n"), QString(), QStringLiteral("box\r\n"),
         HistoryContext::remote(QStringLiteral("box\r\n")), QStringLiteral("box")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Profile p = profile(row.target);
        EXPECT_EQ(initialWorkingDirectory(p), row.folder);
        EXPECT_EQ(initialHost(p), row.host);
        EXPECT_EQ(initialHistoryContext(p), row.context);
        EXPECT_EQ(sessionSSHTarget(p), row.sshTarget);
        EXPECT_EQ(isLocalContext(std::nullopt, QStringLiteral("N"), p), !row.sshTarget);
    }
    EXPECT_EQ(initialIntegrationStatus(), QStringLiteral("Aguardando início da sessão"));
    // The profile's size is clamped to 10..28: 40 gives 28, 0 gives 10, and 14.5 stays as it is.
    EXPECT_EQ(initialFontSize(profile({}, 40)), 28);
    EXPECT_EQ(initialFontSize(profile({}, 0)), 10);
    EXPECT_EQ(initialFontSize(profile({}, 14.5)), 14.5);
}

// Once a prompt's nonce is known, the context is local exactly when it equals the local nonce,
// whether or not the profile has an SSH target.
TEST(TerminalSessionStateTest, lastPromptDecidesTheContext)
{
    const QString local = QStringLiteral("LOCAL");
    for (const Profile &p : {profile({}), profile(QStringLiteral("box"))}) {
        EXPECT_TRUE(isLocalContext(local, local, p));
        EXPECT_FALSE(isLocalContext(QStringLiteral("REMOTE"), local, p));
    }
}

// True only when the first flag is set, the second is clear and the presentation is not prompt.
TEST(TerminalSessionStateTest, autoIntegrationWaitsOnlyAwayFromThePrompt)
{
    for (const TerminalPresentation p : allTerminalPresentations()) {
        SCOPED_TRACE(presentationName(p));
        EXPECT_EQ(isAwaitingAutoIntegration(true, false, p), p != TerminalPresentation::prompt);
        EXPECT_FALSE(isAwaitingAutoIntegration(true, true, p));
        EXPECT_FALSE(isAwaitingAutoIntegration(false, false, p));
    }
}

// Each fresh bookkeeping holds a 36-character upper-case nonce that parses as a UUID, an empty
// context stack and no active nonce; three inserts giving a set of size 3 shows the nonces differ.
TEST(TerminalSessionStateTest, freshBookkeepingHasItsOwnUpperCaseNonce)
{
    QSet<QString> nonces;
    for (int i = 0; i < 3; ++i) {
        const ShellContextBookkeeping fresh;
        EXPECT_EQ(fresh.localNonce.size(), 36);
        EXPECT_EQ(fresh.localNonce, fresh.localNonce.toUpper());
        EXPECT_TRUE(parseUuid(fresh.localNonce));
        EXPECT_TRUE(fresh.contextStack.isEmpty());
        EXPECT_FALSE(fresh.activeNonce);
        nonces.insert(fresh.localNonce);
    }
    EXPECT_EQ(nonces.size(), 3);
}

} // namespace
