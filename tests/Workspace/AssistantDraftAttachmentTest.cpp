#include "Workspace/AssistantDraftAttachment.h"
#include "Workspace/ComposerSession.h"

#include <gtest/gtest.h>

using namespace ovix;
namespace attachment = ovix::AssistantDraftAttachment;

namespace {

const QString kAttachmentPlaceholder = QStringLiteral("(conteúdo não salvo no rascunho; anexe de novo)");

TEST(AssistantDraftAttachment, TheFenceOutrunsEveryBacktickRunOfTheContent)
{
    struct Case {
        const char *content;
        qsizetype fence;
    };
    const Case cases[] = {
        {"sem crases", 3}, {"", 3}, {"`a` ``b``", 3}, {"```\ncode\n```", 4}, {"x```````y", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        const QString fence(c.fence, u'`');
        EXPECT_EQ(attachment::block("f.txt", c.content),
                  "\n\nArquivo local: f.txt\n" + fence + "\n" + QString::fromUtf8(c.content) + "\n" + fence + "\n");
    }
}

TEST(AssistantDraftAttachment, LineBreaksInTheNameCannotHideTheContents)
{
    for (const QString &name : {QStringLiteral("a\nb.txt"), QStringLiteral("a\rb.txt"), QStringLiteral("a\u2028b.txt"),
                                QStringLiteral("a\r\n```\nb.txt")}) {
        const QString block = attachment::block(name, "senha=123");
        EXPECT_TRUE(block.startsWith("\n\nArquivo local: a"));
        EXPECT_EQ(block.count(u'\n'), 6) << "the header stays one line";
        // The draft is saved as the input bar's document gives it back, with
        // every kind of line break turned into a line feed.
        ComposerSession composer(ComposerLabels::assistant);
        composer.replace("texto" + block);
        const QString saved = attachment::redactingContents(composer.text());
        EXPECT_FALSE(saved.contains("senha")) << saved.toStdString();
    }
}

TEST(AssistantDraftAttachment, RedactionReplacesEachAttachedContent)
{
    const QString ph = kAttachmentPlaceholder;
    struct Case {
        const char *name;
        QString draft;
        QString saved;
    };
    const Case cases[] = {
        {"no attachment", "linha\n```\nx\n```", "linha\n```\nx\n```"},
        {"one block", "Explique" + attachment::block("a.sh", "echo oi"),
         "Explique\n\nArquivo local: a.sh\n" + ph + "\n"},
        {"two blocks and text between",
         "A" + attachment::block("1", "um\n```\n") + "B" + attachment::block("2", "dois"),
         "A\n\nArquivo local: 1\n" + ph + "\nB\n\nArquivo local: 2\n" + ph + "\n"},
        {"a two-backtick line is no fence", "Arquivo local: x\n``\nfica\n``", "Arquivo local: x\n``\nfica\n``"},
        {"no closing fence", "Arquivo local: x\n````\nsegredo\n```\nmais", "Arquivo local: x\n" + ph},
        {"header on the last line", "pergunta\nArquivo local: x", "pergunta\nArquivo local: x"},
        {"header followed by a header", "Arquivo local: a\nArquivo local: b\n```\nc\n```\nfim",
         "Arquivo local: a\nArquivo local: b\n" + ph + "\nfim"},
        {"header inside a line", "veja Arquivo local: x\n```\nfica\n```", "veja Arquivo local: x\n```\nfica\n```"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attachment::redactingContents(c.draft), c.saved);
    }
}

} // namespace
