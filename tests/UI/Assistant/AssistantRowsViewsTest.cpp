// The rows' widgets offscreen: the sheet's keys, the strip's remove, the
// row's copy action, rebuilding only on change, a streamed answer brought
// up to date in place looking as if built whole, the card's buttons and
// the step row's disclosure.
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantCodeText.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/AttachmentStrip.h"
#include "UI/LayoutProbe.h"
#include "UI/Motion.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QTextDocument>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// Runs five rounds of event processing, because handling one round of posted events, such as
// layout requests, show events or deferred deletes, can post more that only a later round
// delivers.
void settleViews()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Encodes a solid image of the given size and colour as PNG bytes in memory, so a test can make
// real decodable attachments of a known shape without touching disk.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps bytes as an attachment with a fresh id and a PNG media type whatever the bytes are, so an
// attachment can claim to be an image and still fail to decode.
ImageAttachment attachment(QByteArray data, QString name)
{
    return ImageAttachment{QUuid::createUuid(), std::move(data), QStringLiteral("image/png"), std::move(name)};
}

// The sheet must never run the command from Return or Enter, a plain close request must leave it
// open, and only Escape cancels it.
TEST(AssistantExecutionSheetKeys, ReturnRunsNothingAndEscapeCancels)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    int confirmed = 0;
    int cancelled = 0;
    // The command "rm -rf build" has 12 characters, which the count label is checked against
    // below.
    auto *sheet = new AssistantExecutionSheet(QStringLiteral("rm -rf build"), QStringLiteral("local · ~/projeto"), 13,
                                              [&] { ++confirmed; }, [&] { ++cancelled; }, &window);
    sheet->open();
    settleViews();
    EXPECT_EQ(sheet->width(), AssistantExecutionSheet::kWidth);
    EXPECT_EQ(sheet->commandBox()->toPlainText(), QStringLiteral("rm -rf build"));
    EXPECT_EQ(sheet->placeLabel()->text(),
              QStringLiteral("Este é o texto exato que será enviado, em local · ~/projeto."));
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("12 caracteres"));
    EXPECT_GE(sheet->commandBox()->height(), AssistantExecutionSheet::kCommandMinimumHeight);
    EXPECT_LE(sheet->commandBox()->height(), AssistantExecutionSheet::kCommandMaximumHeight);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Each of the three focus targets gets both Return and Enter, so neither the default button,
    // the text box nor the sheet itself turns either key into a confirm.
    for (QWidget *focus : {static_cast<QWidget *>(sheet->executeButton()), static_cast<QWidget *>(sheet->commandBox()),
                           static_cast<QWidget *>(sheet)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
    }
    settleViews();
    EXPECT_EQ(confirmed, 0) << "Return never runs the command";
    EXPECT_TRUE(sheet->isVisible());

    // A close() call stands in for the window manager's close request, which the sheet is expected
    // to ignore rather than treat as a cancel.
    sheet->close();
    settleViews();
    EXPECT_TRUE(sheet->isVisible()) << "the window manager's close ends nothing";
    EXPECT_EQ(cancelled, 0);

    // Escape is the only path tested to end the sheet: it calls the cancel callback exactly once
    // and hides the sheet without confirming.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settleViews();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet is deleted by hand before the window goes out of scope, so the callbacks, which
    // capture this test's counters, are gone before the window's own cleanup.
    delete sheet;
}

// A chip's remove button must report only its own attachment's id, and bytes that fail to decode
// must yield a chip with a name but no thumbnail.
TEST(AttachmentStripView, RemovePassesOnlyItsIdAndBadBytesShowNoThumbnail)
{
    // The middle attachment's bytes are plain text under a PNG media type, and its name is long
    // enough that the chip must cut it.
    const std::vector<ImageAttachment> images{
        attachment(png({200, 100}, Qt::red), QStringLiteral("captura.png")),
        attachment("isto não é imagem", QStringLiteral("um-nome-de-arquivo-muito-comprido-que-nao-cabe-no-chip.png")),
        attachment(png({10, 40}, Qt::blue), QStringLiteral("alta.png")),
    };
    AttachmentStrip strip;
    QList<QUuid> removed;
    strip.set(images, [&](const QUuid &id) { removed.append(id); });
    strip.resize(300, AttachmentStrip::kHeight);
    strip.show();
    settleViews();
    EXPECT_EQ(strip.height(), AttachmentStrip::kHeight);
    EXPECT_EQ(strip.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QList<QWidget *> chips = strip.chips();
    ASSERT_EQ(chips.size(), 3);
    // The cast relies on every widget in chips() being an AttachmentChip.
    auto *bad = static_cast<AttachmentChip *>(chips[1]);
    EXPECT_EQ(bad->thumbnailLabel(), nullptr);
    EXPECT_LE(bad->nameLabel()->width(), AttachmentStrip::kNameWidth);
    EXPECT_NE(bad->nameLabel()->text(), images[1].filename) << "a long name is cut";
    auto *wide = static_cast<AttachmentChip *>(chips[0]);
    ASSERT_NE(wide->thumbnailLabel(), nullptr);
    const QSize shown = wide->thumbnailLabel()->pixmap().deviceIndependentSize().toSize();
    // The 200 by 100 image fits into 44 by 22, keeping its 2 to 1 ratio with the longer side at
    // 44.
    EXPECT_EQ(shown, QSize(44, 22)) << "scaled to fit, aspect kept";

    // Clicking the broken chip's remove button should pass exactly its id and nothing for the
    // other two chips.
    QTest::mouseClick(bad->removeButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(removed, QList<QUuid>{images[1].id});

    // Decoded once per attachment.
    const std::optional<QImage> first = AttachmentStrip::thumbnail(images[2], 1);
    // A second request for the same attachment at the same scale should come from a cache rather
    // than a second decode.
    const std::optional<QImage> second = AttachmentStrip::thumbnail(images[2], 1);
    ASSERT_TRUE(first && second);
    // Equal cache keys mean both results share the same image data, which is what shows the decode
    // was not repeated.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    // The 10 by 40 image at scale 1 becomes 11 by 44: its longer side goes to 44, and 10 times 44
    // over 40 gives 11.
    EXPECT_EQ(first->size(), QSize(11, 44));

    // A strip given no remove callback is read-only, so none of its chips should offer a remove
    // button.
    AttachmentStrip readOnly;
    readOnly.set(images);
    for (QWidget *chip : readOnly.chips())
        EXPECT_EQ(static_cast<AttachmentChip *>(chip)->removeButton(), nullptr);
}

// Builds an assistant message with a fresh id and the given text, the minimum the row views need
// to render an answer.
ChatMessage answerText(const QString &text)
{
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = ChatMessage::Role::assistant;
    message.text = text;
    return message;
}

// While an answer streams, the row offers no copy button and its code card is not ready, yet the
// copy action still copies the raw markdown received so far.
TEST(AssistantMessageRowView, CopyActionCopiesTheRawAnswerWhileStreaming)
{
    // The fence opened here is never closed, so the code block is still arriving and its card must
    // not count as ready.
    const QString raw = QStringLiteral("Veja **isto**:\n```bash\nls -la");
    AssistantMessageRowView view;
    AssistantMessageRow row;
    row.message = answerText(raw);
    row.isStreaming = true;
    row.showsAuthor = true;
    view.setRow(row);
    view.resize(400, 300);
    view.show();
    settleViews();
    EXPECT_EQ(view.copyAnswerButton(), nullptr) << "no copy button while streaming";
    const QList<AssistantCodeCard *> cards = view.findChildren<AssistantCodeCard *>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_FALSE(cards[0]->content().isReady);
    EXPECT_EQ(cards[0]->copyButton(), nullptr);

    // The clipboard is seeded with a known value first, so a copy that does nothing can be told
    // apart from one that copies.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    view.copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), raw);
    // The action's label stays fixed while streaming, and the raw text is copied with its markdown
    // and open fence, not the rendered text.
    EXPECT_EQ(view.copyAction()->text(), QStringLiteral("Copiar"));

    ChatMessage user;
    user.id = QUuid::createUuid();
    user.text = QStringLiteral("pergunta");
    AssistantMessageRow userRow;
    userRow.message = user;
    // The same view is reused with a row whose role is left unset, to check that copying then
    // leaves the clipboard untouched.
    view.setRow(userRow);
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    view.copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes")) << "a user's row copies nothing";
}

// Replacing a row with one that differs only in callbacks or in the terminal's readiness must
// neither rebuild the view nor replace its code card.
TEST(AssistantMessageRowView, RebuildsOnlyWhenWhatItDrawsChanges)
{
    AssistantMessageRowView view;
    view.resize(500, 300);
    view.show();
    QStringList inserted;
    AssistantMessageRow row;
    row.message = answerText(QStringLiteral("Rode:\n```\n$ make test\n```\n"));
    row.canInsert = true;
    row.canExecute = true;
    row.insert = [&](const QString &command) { inserted.append(QStringLiteral("velho:") + command); };
    view.setRow(row);
    settleViews();
    // The build count after the first layout is the baseline that every later check compares
    // against.
    const int builds = view.buildCount();
    ASSERT_NE(view.copyAnswerButton(), nullptr);

    // Only the callback changes here; the row's text and flags stay the same, so no rebuild is
    // expected even though setRow is called.
    row.insert = [&](const QString &command) { inserted.append(QStringLiteral("novo:") + command); };
    view.setRow(row);
    EXPECT_EQ(view.buildCount(), builds) << "fresh callbacks alone do not rebuild";
    settleViews();
    AssistantCodeCard *card = view.findChild<AssistantCodeCard *>();
    ASSERT_TRUE(card && card->insertButton());
    QTest::mouseClick(card->insertButton(), Qt::LeftButton);
    // The card strips the leading "$ " prompt marker from "$ make test" and calls the callback
    // given last, which shows the fresh callback was taken without a rebuild.
    EXPECT_EQ(inserted, QStringList{QStringLiteral("novo:make test")}) << "the newest callback, without the marker";

    // The terminal's state only enables or disables the card's actions.
    row.canInsert = false;
    // With canInsert off, the same card should stay with its insert button disabled and a tooltip
    // saying why, rather than losing the button.
    view.setRow(row);
    EXPECT_EQ(view.buildCount(), builds);
    EXPECT_EQ(view.findChild<AssistantCodeCard *>(), card);
    EXPECT_FALSE(card->insertButton()->isEnabled());
    EXPECT_EQ(card->insertButton()->toolTip(), QStringLiteral("O terminal não está pronto para receber texto"));
    row.canInsert = true;
    view.setRow(row);
    EXPECT_TRUE(card->insertButton()->isEnabled());
    EXPECT_EQ(view.buildCount(), builds);

    // The clipboard is emptied first, so the check proves the answer button copied the whole
    // message text.
    QGuiApplication::clipboard()->setText(QString());
    view.copyAnswerButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), row.message.text);
}

// What the row shows, in order: each part's kind and content, prose with
// its formats.
QStringList shown(const AssistantMessageRowView &view)
{
    // Walks the row's layout in order and skips hidden widgets, so the result lists only what a
    // user would see, in display order.
    QStringList parts;
    QLayout *layout = view.layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        // Prose is compared through its document's HTML, so differences in bold, links or colour
        // count, not just plain text.
        if (auto *prose = qobject_cast<ProseView *>(widget))
            parts << QStringLiteral("prose ") + prose->document()->toHtml();
        else if (auto *card = qobject_cast<AssistantCodeCard *>(widget))
        {
            QStringList lines;
            // A card is described by its language, source text, ready flag, stored code text and
            // each shown line joined with "|", so a difference in how any line is shown is caught.
            const AssistantCodeText &code = *card->codeText();
            for (qsizetype n = 0; n < code.lineCount(); ++n)
                lines << code.shownLine(n);
            parts << QStringLiteral("code %1 %2 %3 %4 %5")
                         .arg(card->content().language, card->content().text)
                         .arg(card->content().isReady)
                         .arg(code.text(), lines.join(u'|'));
        }
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            parts << QStringLiteral("button ") + button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            parts << QStringLiteral("label ") + label->text();
        else
            parts << QString::fromLatin1(widget->metaObject()->className());
    }
    return parts;
}

// Gives `row` to `view`, a row grown step by step, and expects it to show
// what a row built whole from the same row shows.
void expectLooksBuiltWhole(AssistantMessageRowView &view, const AssistantMessageRow &row, const std::string &when)
{
    // The view under test is updated first and allowed to settle before the fresh view is built at
    // the same size, so both are laid out at equal width.
    view.setRow(row);
    settleViews();
    AssistantMessageRowView whole;
    whole.resize(view.size());
    whole.setRow(row);
    whole.show();
    settleViews();
    // The message text is printed on failure, because the caller passes only a short label and the
    // text is what shows which growth step broke.
    EXPECT_EQ(shown(view), shown(whole)) << when << ": " << row.message.text.toStdString();
}

// Feeds a growing answer step by step and checks at each step that the row matches one built
// whole, and at steps marked to keep views, that it updated in place.
TEST(AssistantMessageRowView, AStreamedAnswerGrowsInPlaceAndLooksBuiltWhole)
{
    struct Step {
        QString text;
        bool streaming = true;
        // When false, the step may rebuild or relayout, for example because new markup restyles
        // text already shown or a link's target changes.
        bool keepsViews; // the prose and code views shown stay and nothing is laid out whole again
    };
    const Step steps[] = {
        {QStringLiteral("Olá"), true, false},
        {QStringLiteral("Olá, tudo"), true, true},
        {QStringLiteral("Olá, tudo bem?\r"), true, true},
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto"), true, true}, // CR LF arriving in two pieces is one break
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://exa"), true, false}, // emphasis restyles what came
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a"), true, false}, // the link points further
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a agora"), true, true},
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a agora\n```bash\nls"), true, true},
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a agora\n```bash\nls -la\npwd"), true,
         true},
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a agora\n```bash\nls -la\npwd\n```\nPronto."),
         true, true},
        {QStringLiteral("Olá, tudo bem?\r\nVeja *isto* e https://example.org/a agora\n```bash\nls -la\npwd\n```\nPronto."),
         false, true}, // the card turns ready and the copy button comes, in place
    };
    AssistantMessageRowView view;
    view.resize(420, 600);
    view.show();
    AssistantMessageRow row;
    row.message = answerText(QString());
    row.showsAuthor = true;
    row.canInsert = true;
    // Holds the body views and their fill counts from the previous step, so each step can compare
    // against what was shown just before.
    QList<QWidget *> before;
    QHash<QWidget *, int> fillsBefore;
    // Only direct, non-hidden prose and code children count as body views; nested widgets inside a
    // card are ignored.
    const auto bodyViews = [&view] {
        QList<QWidget *> views;
        for (QWidget *widget : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!widget->isHidden() && (qobject_cast<ProseView *>(widget) || qobject_cast<AssistantCodeCard *>(widget)))
                views << widget;
        }
        return views;
    };
    // Maps each prose view to its fill count, which rises when the view lays out its whole text
    // again rather than only the added part.
    const auto fills = [](const QList<QWidget *> &views) {
        QHash<QWidget *, int> each;
        for (QWidget *widget : views) {
            if (auto *prose = qobject_cast<ProseView *>(widget))
                each.insert(widget, prose->fills());
        }
        return each;
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        row.message.text = step.text;
        row.isStreaming = step.streaming;
        // The build count is read before setRow, so an in-place step can be checked for not adding
        // a build.
        const int builds = view.buildCount();
        view.setRow(row);
        settleViews();
        AssistantMessageRowView whole;
        whole.resize(420, 600);
        whole.setRow(row);
        whole.show();
        settleViews();
        EXPECT_EQ(shown(view), shown(whole));
        const QList<QWidget *> now = bodyViews();
        if (step.keepsViews) {
            EXPECT_EQ(view.buildCount(), builds) << "brought up to date in place";
            // The earlier views must form a prefix of the current ones: new views may only be
            // appended, never swapped in before them.
            ASSERT_EQ(now.mid(0, before.size()), before) << "the views shown so far stay";
            EXPECT_EQ(fills(before), fillsBefore) << "no prose laid out whole again";
        }
        // Updated on every step, including ones that rebuild, so the next step compares against
        // the latest views.
        before = now;
        fillsBefore = fills(now);
    }
    // Hiding and showing again must not count as a change to what is drawn.
    const int builds = view.buildCount();
    view.hide();
    view.show();
    settleViews();
    EXPECT_EQ(view.buildCount(), builds) << "showing the row again does not rebuild it";
}

// Splits the answer at every possible character, comparing the growing row with one built whole
// each time, then once more after the stream ends.
TEST(AssistantMessageRowView, AnAnswerArrivingACharacterAtATimeLooksBuiltWholeAtEveryStep)
{
    // Every split point once: inside and around fences, their backticks
    // and language, a closing fence that turns out not to close, line ends
    // (CR LF too), empty lines and markup.
    // Once compared piece by piece, once under a text epoch that says the
    // text only grows (nothing before the new piece is read again).
    const QString answer = QStringLiteral(
        "Veja *isto*:\r\n\n```Bash x\nls -la\r\n``` não\n`\npwd\n````\n\nPronto, `ok`.\n\n   ```\nfim\n```\n\n");
    // Epoch 0 and epoch 7 run the same sequence, once without and once with the row told that the
    // text only grows.
    for (const std::uint64_t epoch : {std::uint64_t(0), std::uint64_t(7)}) {
        SCOPED_TRACE(epoch);
        AssistantMessageRowView view;
        view.resize(420, 900);
        view.show();
        AssistantMessageRow row;
        row.message = answerText(QString());
        row.isStreaming = true;
        row.textEpoch = epoch;
        // Stops at the first failure, since once the row diverges every later prefix would likely
        // report the same mismatch and flood the output.
        for (qsizetype end = 1; end <= answer.size() && !HasFailure(); ++end) {
            row.message.text = answer.first(end);
            expectLooksBuiltWhole(view, row, std::to_string(end));
        }
        row.isStreaming = false;
        // Ending the stream with the full text checks that turning cards ready and adding
        // end-of-answer controls also matches a row built whole.
        expectLooksBuiltWhole(view, row, "ended");
    }
}

// When the epoch changes, the row must discard what it shows and render the new text, even if the
// new text looks like it could have grown from the old.
TEST(AssistantMessageRowView, ATextReplacedUnderANewEpochIsShownAnew)
{
    // A retry, an edit or another conversation: the controller gives a new
    // epoch and the row must not take the text for a grown one.
    struct Step {
        QString text;
        std::uint64_t epoch;
    };
    // The steps cover shorter, equal length and longer replacements under a new epoch, each
    // followed by real growth under the same epoch.
    const Step steps[] = {
        {QStringLiteral("Olá **mun"), 1},
        {QStringLiteral("Olá **mundo**\n```sh\nls -la"), 1},
        {QStringLiteral("Outra"), 2},                              // shorter, different
        {QStringLiteral("Outro"), 3},                              // as long, different
        {QStringLiteral("Outro texto, mais longo\n```\nx"), 3},
        {QStringLiteral("Olá **mundo**\n```sh\nls -la\npwd e mais"), 4}, // longer, not grown from what shows
        {QStringLiteral("Olá **mundo**\n```sh\nls -la\npwd e mais\n```\nfim"), 4},
    };
    AssistantMessageRowView view;
    view.resize(420, 600);
    view.show();
    AssistantMessageRow row;
    row.message = answerText(QString());
    row.isStreaming = true;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        row.message.text = step.text;
        row.textEpoch = step.epoch;
        expectLooksBuiltWhole(view, row, "replaced");
        // The stored row must hold the new text, not a blend of old and new.
        EXPECT_EQ(view.row().message.text, step.text);
    }
}

// A large burst of prose is revealed a stretch at a time, yet ends with the same HTML as a view
// built whole and with only a single fill.
TEST(AssistantMessageRowView, ABurstOfProseShowsAStretchATimeAndEndsAsIfBuiltWhole)
{
    // A few stretches of prose with markup, arriving at once after a first
    // piece, the way a stream's burst reaches a frame.
    QString text = QStringLiteral("Começo *da* resposta.\n");
    // The loop stops once the text reaches 3 times kStretch plus 100 characters, so the burst
    // needs at least four stretches to show.
    for (int i = 0; text.size() < 3 * ProseView::kStretch + 100; ++i)
        text += QStringLiteral("Parágrafo %1 com **forte**, `código` e https://example.org/%1 no meio.\n\n").arg(i);
    // Compared with what shows, or told it grew.
    for (const bool grew : {false, true}) {
        // Each pass uses a new window and view, so fill counts and catch-up state from one pass
        // cannot leak into the other.
        SCOPED_TRACE(grew);
        QWidget window;
        window.resize(420, 600);
        // The view starts showing "Começo", which the full text begins with, so setProse can treat
        // the rest as appended.
        auto *streamed = new ProseView(QStringLiteral("Começo"), 13, Qt::black, Qt::blue, &window);
        window.show();
        streamed->setProse(text, grew);
        // Right after a burst, the view should be catching up and showing at most the starting
        // text plus one stretch, always a prefix of the full text.
        EXPECT_TRUE(streamed->isCatchingUp());
        EXPECT_LE(streamed->prose().size(), QStringLiteral("Começo").size() + ProseView::kStretch);
        EXPECT_TRUE(text.startsWith(streamed->prose()));
        // waitUntil keeps the event loop running, which lets the view reveal the remaining
        // stretches until it has caught up.
        ASSERT_TRUE(test::waitUntil([&] { return !streamed->isCatchingUp(); }));
        EXPECT_EQ(streamed->prose(), text);
        // A single fill means each stretch was laid out as it was added and the whole prose was
        // never laid out again.
        EXPECT_EQ(streamed->fills(), 1) << "laid out by what it added, never whole again";
        ProseView whole(text, 13, Qt::black, Qt::blue);
        EXPECT_EQ(streamed->document()->toHtml(), whole.document()->toHtml());
    }
}

// In a wide card the buttons appear inline; in a narrow one they move into a menu that keeps the
// same enabled states and callbacks.
TEST(AssistantCodeCardView, ButtonsCopyAndCompactHeader)
{
    QStringList calls;
    AssistantCodeCard::Content content;
    content.language = QStringLiteral("bash");
    content.text = QStringLiteral("$ git status");
    content.isReady = true;
    content.canInsert = true;
    content.canExecute = false;
    // Both callbacks record into one list, so the order and count of calls made through buttons
    // and menu can be checked together.
    content.insert = [&](const QString &c) { calls.append(QStringLiteral("insert:") + c); };
    content.requestExecute = [&](const QString &c) { calls.append(QStringLiteral("run:") + c); };
    QWidget window;
    auto *card = new AssistantCodeCard(content, &window);
    card->setGeometry(0, 0, 600, 160);
    window.resize(600, 160);
    window.show();
    settleViews();
    EXPECT_FALSE(card->isCompact());
    ASSERT_TRUE(card->executeButton());
    // With canExecute false, the execute button exists but is disabled, and its tooltip says what
    // is needed before it can run.
    EXPECT_FALSE(card->executeButton()->isEnabled());
    EXPECT_EQ(card->executeButton()->toolTip(), QStringLiteral("Precisa de um prompt livre e da barra do terminal vazia"));
    // The card registers its buttons with the shared layout probe under fixed names, which is how
    // tests and tools find them.
    EXPECT_EQ(LayoutProbe::shared().widget(QStringLiteral("codeCardExecute")), card->executeButton());
    EXPECT_FALSE(LayoutProbe::shared().frame(QStringLiteral("codeCardCopy")).isEmpty());
    // The insert click records "git status" without the "$ " marker, while the copy button below
    // keeps it.
    QTest::mouseClick(card->insertButton(), Qt::LeftButton);
    card->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("$ git status")) << "copy keeps the markers";

    // Narrowed to 150 pixels, the card switches to its compact header, showing the menu button and
    // hiding the full header.
    card->setGeometry(0, 0, 150, 160);
    settleViews();
    EXPECT_TRUE(card->isCompact());
    EXPECT_TRUE(card->compactHeader()->isVisible());
    EXPECT_FALSE(card->fullHeader()->isVisible());
    ASSERT_TRUE(card->menuButton());
    EXPECT_FALSE(LayoutProbe::shared().frame(QStringLiteral("codeCardMenu")).isEmpty());
    EXPECT_EQ(card->menuButton()->toolTip(), QStringLiteral("Inserir na barra ou executar no terminal"));
    const QList<QAction *> items = card->menuButton()->menu()->actions();
    // The menu holds two actions, insert then execute, with the same enabled states as the full
    // header's buttons.
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    items[0]->trigger();
    // Two calls are expected: one from the insert button click earlier and one from the menu's
    // insert action.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("insert:git status"), QStringLiteral("insert:git status")}));
}

// A card fed its text in pieces, including one step that takes text back, must end up showing
// exactly what a card built from the final text shows.
TEST(AssistantCodeCardView, AStreamedBlockLooksAsIfMadeWhole)
{
    // Each script: the text as it arrives, piece by piece. Pieces split a
    // CRLF, a tab, an escape sequence and a right-to-left override; one
    // step takes text back (a line that turned out to close the fence).
    const std::vector<QStringList> scripts{
        {QStringLiteral("echo um\n"), QStringLiteral("echo dois\r"), QStringLiteral("\necho\ttrês"),
         QStringLiteral("\n\x1b[31mvermelho\x1b[0m\n"), QStringLiteral("nome\u202Etxt.exe\n")},
        {QStringLiteral("a"), QStringLiteral("b\n\n"), QStringLiteral("\n"), QStringLiteral("c\r\r"), QStringLiteral("\r\n")},
        {QStringLiteral("linha\n``"), QStringLiteral("<back>linha\n"), QStringLiteral("mais\n")},
        {QStringLiteral("um\r\ndois\ntrês ação\nquatro"), QStringLiteral("<back>um\r\nd"), QStringLiteral("ez\tx\n")},
    };
    // One shown window hosts every script's pair of cards, so each pair lays out at the same
    // width.
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (std::size_t n = 0; n < scripts.size(); ++n) {
        AssistantCodeCard::Content content;
        content.language = QStringLiteral("bash");
        auto *streamed = new AssistantCodeCard(content, &window);
        QString text;
        for (const QString &piece : scripts[n]) {
            // A piece starting with "<back>" replaces the whole text with what follows its six
            // characters, which models a line that was first taken as code and then found to close
            // the fence.
            if (piece.startsWith(QStringLiteral("<back>")))
                text = piece.mid(6);
            else
                text += piece;
            content.text = text;
            // setContent is expected to accept every step, including a step that shrinks the text.
            ASSERT_TRUE(streamed->setContent(content));
        }
        auto *whole = new AssistantCodeCard(content, &window);
        settleViews();
        const AssistantCodeText &a = *streamed->codeText();
        const AssistantCodeText &b = *whole->codeText();
        EXPECT_EQ(a.text(), text) << "script " << n;
        ASSERT_EQ(a.lineCount(), b.lineCount()) << "script " << n;
        for (qsizetype line = 0; line < a.lineCount(); ++line)
            EXPECT_EQ(a.shownLine(line), b.shownLine(line)) << "script " << n << " line " << line;
        // Comparing sizes and size hints, not just lines, catches a card that shows the right text
        // but keeps the measured extent of an older text.
        EXPECT_EQ(a.size(), b.size()) << "script " << n;
        EXPECT_EQ(streamed->sizeHint(), whole->sizeHint()) << "script " << n;
        delete streamed;
        delete whole;
    }

    // What shows for the first script: controls never act, tabs line up.
    AssistantCodeCard::Content content;
    // Joining the first script's pieces gives six lines, the last empty because the text ends with
    // a line break.
    content.text = scripts[0].join(QString());
    AssistantCodeCard card(content);
    const AssistantCodeText &code = *card.codeText();
    ASSERT_EQ(code.lineCount(), 6);
    // The CR before LF is consumed as part of the line break and not shown.
    EXPECT_EQ(code.shownLine(1), QStringLiteral("echo dois"));
    // The tab after "echo" expands to the next multiple of 8: from column 4, that means four
    // spaces.
    EXPECT_EQ(code.shownLine(2), QStringLiteral("echo    três"));
    // The escape character is shown as the visible symbol U+241B, so the sequence is displayed
    // literally rather than acting on the text.
    EXPECT_EQ(code.shownLine(3), QStringLiteral("\u241B[31mvermelho\u241B[0m"));
    // The right-to-left override is shown as its code point in angle brackets, so it cannot
    // reorder the rest of the line.
    EXPECT_EQ(code.shownLine(4), QStringLiteral("nome<U+202E>txt.exe"));
    EXPECT_EQ(code.shownLine(5), QString());
}

// Hidden characters found while a block streams must give the same warning and the same lack of an
// execute button as in a card built from the final text.
TEST(AssistantCodeCardView, HiddenCharactersFoundAsABlockArrivesWarnAsInACardMadeWhole)
{
    // Told each piece grew the block (but the one that takes text back): a
    // format character, a tag character whose surrogate pair is split
    // between pieces, one taken back, none.
    const std::vector<QStringList> scripts{
        {QStringLiteral("echo "), QStringLiteral("a\u200Bb"), QStringLiteral(" c")},
        {QStringLiteral("echo a"), QString(QChar(0xDB40)), QString(QChar(0xDC41)) + QStringLiteral("b")},
        {QStringLiteral("echo \u200E"), QStringLiteral("<back>echo ok"), QStringLiteral(" fim")},
        {QStringLiteral("echo ok"), QStringLiteral(" e mais")},
    };
    // Insert and execute are both allowed in each script, so a missing execute button can only
    // come from the hidden-character check.
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (std::size_t n = 0; n < scripts.size(); ++n) {
        AssistantCodeCard::Content content;
        content.language = QStringLiteral("bash");
        content.canInsert = true;
        content.canExecute = true;
        auto *streamed = new AssistantCodeCard(content, &window);
        for (const QString &piece : scripts[n]) {
            // The second argument to setContent says the text grew, which is true for every piece
            // except one that takes text back.
            const bool back = piece.startsWith(QStringLiteral("<back>"));
            content.text = back ? piece.mid(6) : content.text + piece;
            ASSERT_TRUE(streamed->setContent(content, !back));
        }
        content.isReady = true;
        // Marking the card ready is also a grown update, since the text does not change, only the
        // ready flag.
        ASSERT_TRUE(streamed->setContent(content, true));
        auto *whole = new AssistantCodeCard(content, &window);
        settleViews();
        EXPECT_EQ(streamed->codeText()->text(), content.text) << "script " << n;
        EXPECT_EQ(streamed->executeButton() != nullptr, whole->executeButton() != nullptr) << "script " << n;
        // Scripts 0 and 1 contain a hidden character in the final text, so only scripts 2 and 3,
        // at n of 2 and above, may offer execute.
        EXPECT_EQ(whole->executeButton() != nullptr, n >= 2) << "runnable only without hidden characters";
        EXPECT_EQ(streamed->warningLabel()->text(), whole->warningLabel()->text()) << "script " << n;
        EXPECT_EQ(streamed->warningLabel()->isVisibleTo(streamed), whole->warningLabel()->isVisibleTo(whole))
            << "script " << n;
        // The warning shows exactly when execute is withheld; for script 2 the format character
        // was taken back, so no warning remains.
        EXPECT_EQ(whole->warningLabel()->isVisibleTo(whole), n < 2) << "script " << n;
        delete streamed;
        delete whole;
    }
}

// A block still open when the stream ends is marked "incompleto" instead of "recebendo…", can
// still be copied, and cannot be sent to the terminal.
TEST(AssistantCodeCardView, AnAnswerThatEndedInsideABlockSaysSo)
{
    AssistantMessageRow row;
    row.message.id = QUuid::createUuid();
    row.message.role = ChatMessage::Role::assistant;
    row.message.text = QStringLiteral("Rode:\n\n```bash\nrm -rf /tmp/cach");
    row.canInsert = row.canExecute = true;
    row.isStreaming = true;
    AssistantMessageRowView view;
    view.resize(500, 300);
    view.setRow(row);
    view.show();
    settleViews();
    // Collects the visible receiving or incomplete labels, deduplicated, so the check holds
    // however many labels show each state.
    const auto receiving = [&view] {
        QStringList texts;
        for (const QLabel *label : view.findChildren<QLabel *>())
            if (label->isVisibleTo(&view)
                && (label->text() == QStringLiteral("recebendo…") || label->text() == QStringLiteral("incompleto")))
                texts << label->text();
        texts.removeDuplicates();
        return texts;
    };
    EXPECT_EQ(receiving(), QStringList{QStringLiteral("recebendo…")});

    row.isStreaming = false;
    view.setRow(row);
    settleViews();
    // When the stream ends, the receiving label must be replaced by the incomplete one, not shown
    // alongside it.
    EXPECT_EQ(receiving(), QStringList{QStringLiteral("incompleto")}) << "not receiving for good";
    AssistantCodeCard *card = nullptr;
    // Takes the last visible card, since hidden cards may remain in the view from earlier layouts.
    for (AssistantCodeCard *candidate : view.findChildren<AssistantCodeCard *>())
        if (!candidate->isHidden())
            card = candidate;
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->copyButton()) << "a cut block can still be copied";
    // Even though canInsert and canExecute are true, a cut-off block gets neither an insert nor an
    // execute button.
    EXPECT_FALSE(card->insertButton()) << "but a command cut short never reaches the terminal";
    EXPECT_FALSE(card->executeButton());
}

// A step row opens its command and output boxes from a disclosure, and a new row for the same step
// opens as the previous row was left.
TEST(AgentStepRowView, DisclosureOpensBoxesAndStaysOpenPerStep)
{
    // Reduced motion is forced on for this test and cleared at the end, so later tests do not
    // inherit the override.
    Motion::setReduceMotionOverride(true);
    AgentStep step;
    step.id = QUuid::createUuid().toString();
    step.command = QStringLiteral("make\nmake test");
    step.state = AgentStep::State::finished(2);
    step.output = QString();
    {
        AgentStepRow row(step, 13);
        row.resize(500, 200);
        row.show();
        settleViews();
        // A two-line command is named by its first line plus a count of the other lines, and the
        // accessible name includes the exit code.
        EXPECT_EQ(row.header()->accessibleName(), QStringLiteral("Comando make (+1 linha), terminou com código 2"));
        EXPECT_EQ(row.statusLabel()->text(), QStringLiteral("código 2"));
        ASSERT_TRUE(row.disclosure());
        EXPECT_EQ(row.disclosure()->text(), QStringLiteral("ver saída"));
        EXPECT_EQ(row.commandBox(), nullptr);
        row.disclosure()->click();
        settleViews();
        EXPECT_TRUE(row.showsDetails());
        // The disclosure's angle is polled for up to five seconds until the chevron reaches 90
        // degrees.
        EXPECT_TRUE(QTest::qWaitFor([&] { return row.disclosure()->angle() == 90; }, 5000)) << "the chevron turns";
        ASSERT_TRUE(row.commandBox() && row.outputBox());
        const QList<QLabel *> texts = row.outputBox()->findChildren<QLabel *>(QStringLiteral("boxText"));
        ASSERT_EQ(texts.size(), 1);
        // Empty output is shown as an explicit placeholder inside the output box, not as an empty
        // box.
        EXPECT_EQ(texts[0]->text(), QStringLiteral("(sem saída)"));
        EXPECT_EQ(row.outputBox()->findChild<QLabel *>(QStringLiteral("boxTitle"))->text(), QStringLiteral("saída"));
    }
    step.state = AgentStep::State::stillRunning();
    // Twelve line breaks make 13 lines, enough for the output box to switch to a scrolling area of
    // fixed height.
    step.output = QString(12, u'\n');
    AgentStepRow rebuilt(step, 13);
    // The row is built from the step alone, yet opens with details shown, so the open state is
    // remembered per step outside the row.
    EXPECT_TRUE(rebuilt.showsDetails()) << "the same step opens as it was left";
    ASSERT_TRUE(rebuilt.outputBox());
    auto *scroller = rebuilt.outputBox()->findChild<QScrollArea *>(QStringLiteral("boxScroller"));
    ASSERT_TRUE(scroller) << "13 lines scroll";
    EXPECT_EQ(scroller->height(), AgentStepRow::kScrollingBoxHeight);
    // Closing the details again here stores the step as closed.
    rebuilt.setShowsDetails(false);

    AgentStep failed;
    failed.id = QStringLiteral("f");
    failed.command = QStringLiteral("ls");
    failed.state = AgentStep::State::failed(QStringLiteral("O modo agente está desligado."));
    AgentStepRow failedRow(failed, 13);
    // A failed step with a one-line command and no output has nothing to disclose, so it gets no
    // disclosure and shows its failure text directly.
    EXPECT_EQ(failedRow.disclosure(), nullptr) << "one line and no output: nothing to open";
    ASSERT_TRUE(failedRow.failureLabel());
    EXPECT_EQ(failedRow.failureLabel()->text(), QStringLiteral("O modo agente está desligado."));
    Motion::setReduceMotionOverride(std::nullopt);
}

} // namespace
