/*
 * Checks the file preview sheet against real files written into a temporary folder. Each test
 * writes a file, opens a sheet on it, and waits until the sheet has left its reading state. It
 * then inspects the state, the error text, the child widgets, and what the insert and attach
 * callbacks received. A DesktopStandIn decides whether a default-app opener exists, which changes
 * both the buttons shown and the refusal wording. The last test destroys a sheet while its
 * background read can still finish.
 */
#include "UI/Explorer/FilePreviewView.h"

#include "Explorer/ExplorerEntry.h"
#include "Explorer/PreviewLines.h"
#include "Support/BackgroundPool.h"
#include "support/DesktopStandIn.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace ovix {

namespace {

using test::waitUntil;

class FilePreviewViewTest : public ::testing::Test
{
protected:
    // Owned by the fixture, so every file a test writes is removed with the folder when the test
    // ends.
    QTemporaryDir folder;
    // Filled by the sheet's insert callback, so a test can see which URL a button passed on and
    // how many times.
    QList<QUrl> inserted;
    // Filled by the attach callback as (name, content) pairs, in call order.
    QList<std::pair<QString, QString>> attached;

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. The QFile closes at scope end, so the bytes are on disk before any sheet
    // reads them.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    // Shows the sheet, then waits until its state is no longer reading, so callers always see a
    // settled state. Ownership goes to the test, and the sheet is destroyed at scope end.
    std::unique_ptr<FilePreviewView> open(const QUrl &file)
    {
        auto sheet = std::make_unique<FilePreviewView>(
            file, [this](const QUrl &url) { inserted << url; },
            [this](const QString &name, const QString &content) { attached.append({name, content}); });
        sheet->show();
        EXPECT_TRUE(waitUntil([&] { return sheet->state() != FilePreviewView::State::reading; }));
        return sheet;
    }

    static QPushButton *button(QWidget &sheet, const QString &text)
    {
        for (QPushButton *candidate : sheet.findChildren<QPushButton *>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
};

TEST_F(FilePreviewViewTest, ShowsTextOrTheReasonItCannot)
{
    // 1'048'576 bytes is 1 MiB. limit.txt at exactly this size is shown, while large.txt at
    // 1'048'577 is refused as too large, so the size bound is inclusive.
    const QByteArray limit(int(1'048'576), 'a');
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<ExplorerError> refusal; // none: shown
    };
    const Case cases[] = {
        {"plain.txt", "linha um\nlinha dois\n", std::nullopt},
        {"empty.txt", "", std::nullopt},
        {"limit.txt", limit, std::nullopt},
        {"large.txt", limit + "a", ExplorerError::tooLarge},
        {"nul.bin", QByteArray("a\0b", 3), ExplorerError::unsupported},
        {"latin1.txt", "caf\xe9", ExplorerError::unsupported},
    };
    // A refusal sends the user to "Abrir no app padrão" only while the sheet
    // has that button.
    for (const auto opener : {test::DesktopStandIn::Opener::none, test::DesktopStandIn::Opener::succeeds}) {
        // Lives for the whole inner loop, so every case in one pass sees the same opener.
        const test::DesktopStandIn desktop(opener);
        // Reduces the opener kind to the button choice that description() needs for the expected
        // refusal text.
        const DefaultAppButton openButton =
            opener == test::DesktopStandIn::Opener::none ? DefaultAppButton::absent : DefaultAppButton::shown;
        for (const Case &c : cases) {
            auto sheet = open(write(QString::fromLatin1(c.name), c.bytes));
            EXPECT_EQ(button(*sheet, QStringLiteral("Abrir no app padrão")) != nullptr, openButton == DefaultAppButton::shown);
            auto *attach = button(*sheet, QStringLiteral("Adicionar texto ao assistente"));
            if (c.refusal) {
                EXPECT_EQ(sheet->state(), FilePreviewView::State::refused) << c.name;
                // The expected message comes from description() with the same button choice, so
                // its wording follows whether "Abrir no app padrão" exists.
                EXPECT_EQ(sheet->error(), description(*c.refusal, openButton)) << c.name;
                EXPECT_FALSE(attach->isEnabled()) << c.name;
            } else {
                EXPECT_EQ(sheet->state(), FilePreviewView::State::shown) << c.name;
                // Compares with the UTF-8 decoding of the exact bytes written, so the empty file
                // must show an empty string.
                EXPECT_EQ(sheet->content(), QString::fromUtf8(c.bytes)) << c.name;
                EXPECT_EQ(sheet->findChild<QPlainTextEdit *>()->lineWrapMode(), QPlainTextEdit::NoWrap);
                // The 1 MiB single line shows broken into short lines, and
                // says so; the attachment still takes the text as read.
                const bool longLine = c.bytes.size() > PreviewLines::kLimit;
                // isVisibleTo checks the label relative to the sheet, so it holds regardless of
                // whether the sheet itself is on screen.
                EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("previewBrokenLines"))->isVisibleTo(sheet.get()), longLine)
                    << c.name;
                const QTextDocument *shown = sheet->findChild<QPlainTextEdit *>()->document();
                // QTextBlock::length() counts the block's trailing separator, hence the -1. An
                // ASSERT failure here returns from the whole test, not just this case.
                for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
                    ASSERT_LE(block.length() - 1, PreviewLines::kLimit) << c.name;
                EXPECT_TRUE(attach->isEnabled()) << c.name;
            }
        }
    }
    // A file that is gone shows the system's reason under the same title.
    auto gone = open(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.txt"))));
    // The path is never written, so the sheet's read of it fails.
    EXPECT_EQ(gone->state(), FilePreviewView::State::refused);
    EXPECT_FALSE(gone->error()->isEmpty());
    // The refusal label carries exactly the error string and nothing else.
    EXPECT_EQ(gone->findChild<QLabel *>(QStringLiteral("previewRefusal"))->text(), *gone->error());
}

TEST_F(FilePreviewViewTest, AHostileNameShowsEscapedInTheTitles)
{
    // The name holds a newline and the code point U+202E. The expected title escapes both inside
    // $'...' instead of showing them raw.
    auto sheet = open(write(QStringLiteral("a\nb") + QChar(0x202E) + QStringLiteral("txt.exe"), "x"));
    const QString shown = QStringLiteral("$'a\\nb\\u202Etxt.exe'");
    EXPECT_EQ(sheet->windowTitle(), shown);
    // At least one label must carry the same escaped text as the window title.
    bool labelled = false;
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        labelled = labelled || label->text() == shown;
    EXPECT_TRUE(labelled);
}

TEST_F(FilePreviewViewTest, EscapeClosesWithoutActing)
{
    auto sheet = open(write(QStringLiteral("a.txt"), "x"));
    // Escape hides the sheet without firing either callback, which the two list checks below
    // confirm.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(attached.isEmpty());
}

TEST_F(FilePreviewViewTest, InsertAndAttachCloseTheSheetOpenLeavesItOpen)
{
    const QUrl file = write(QStringLiteral("a.txt"), "conteúdo");
    const test::DesktopStandIn desktop(test::DesktopStandIn::Opener::succeeds);
    auto sheet = open(file);
    button(*sheet, QStringLiteral("Abrir no app padrão"))->click();
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened().isEmpty() && test::DesktopStandIn::settled(); }));
    EXPECT_EQ(desktop.opened(), QStringList{file.toLocalFile()});
    EXPECT_TRUE(sheet->openNote().isEmpty());
    // Opening in the default app leaves the sheet open, unlike insert and attach.
    EXPECT_TRUE(sheet->isVisible());

    button(*sheet, QStringLiteral("Inserir caminho"))->click();
    EXPECT_EQ(inserted, QList<QUrl>{file});
    EXPECT_FALSE(sheet->isVisible());

    // A second sheet is needed because inserting closed the first.
    auto again = open(file);
    button(*again, QStringLiteral("Adicionar texto ao assistente"))->click();
    ASSERT_EQ(attached.size(), 1);
    // Attach passes the local path as the name and the text as read as the content.
    EXPECT_EQ(attached.first().first, file.toLocalFile());
    EXPECT_EQ(attached.first().second, QStringLiteral("conteúdo"));
    EXPECT_FALSE(again->isVisible());
}

TEST_F(FilePreviewViewTest, AReadThatEndsAfterTheSheetIsGoneIsDropped)
{
    const QByteArray big(int(1'000'000), 'b');
    // Never shown or waited on; the null callbacks are fine because no button is pressed.
    auto sheet = std::make_unique<FilePreviewView>(write(QStringLiteral("big.txt"), big), nullptr, nullptr);
    // Destroyed right after construction, so the background read of the 1,000,000-byte file can
    // end after the sheet is gone.
    sheet.reset();
    // The worker's post then finds no sheet (a touch of freed memory would
    // stop the sanitizer build here).
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    // No worker is left running once the dropped read has been drained.
    EXPECT_EQ(backgroundPool().activeThreadCount(), 0);
}

} // namespace
} // namespace ovix
