// Names that are not UTF-8 keep their bytes through every text of ours:
// decoded, shown, quoted for the shell, written as JSON, and refused by
// nobody; and a folder closed to writes is neither made nor used.
#include "Support/Json.h"
#include "Support/PrivateFiles.h"
#include "Support/RawText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>

using namespace ovix;

namespace {

TEST(RawText, BytesThatAreNotUtf8ComeBackWholeAndShowAsTheShellQuotesThem)
{
    // Rows with a null shown value are checked only for having no control characters and no raw
    // bytes in their shown form, and for being shown unchanged when they hold no raw bytes.
    const struct {
        QByteArray bytes;
        const char *shown; // nullptr: shown as it is
    } cases[] = {
        {"/tmp/d\xffx", "$'/tmp/d\\xFFx'"},
        {"/tmp/\x80", "$'/tmp/\\x80'"},
        {"/tmp/linha\nd\xff", "$'/tmp/linha\\nd\\xFF'"},
        {"/tmp/\x1b]0;x\x07", "$'/tmp/\\x1B]0;x\\x07'"},
        {"/tmp/\xed\xa0\x80\xc0\xaf\xe2\x82", "$'/tmp/\\xED\\xA0\\x80\\xC0\\xAF\\xE2\\x82'"},
        {"/tmp/a\xc3\xa7\xff\xc3\xa3o'", "$'/tmp/a\xc3\xa7\\xFF\xc3\xa3o\\''"},
        {"/tmp/ação 😀", nullptr},
        {QByteArray(255, '\xfe'), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString text = rawtext::decode(c.bytes);
        EXPECT_EQ(rawtext::encode(text), c.bytes);
        // hasRawBytes must be true exactly when plain UTF-8 encoding of the decoded text would not
        // give the original bytes back.
        EXPECT_EQ(rawtext::hasRawBytes(text), text.toUtf8() != c.bytes);
        const QString shown = rawtext::shown(text);
        if (c.shown) {
            EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        } else if (!rawtext::hasRawBytes(text)) {
            EXPECT_EQ(shown, text);
        }
        for (const QChar ch : shown)
            EXPECT_NE(ch.category(), QChar::Other_Control) << "nothing that acts as a control";
        // The shown form must be plain text, with no raw bytes of its own.
        EXPECT_FALSE(rawtext::hasRawBytes(shown));

        // The window state keeps the bytes.
        const QJsonObject object{{QStringLiteral("directory"), text}};
        // Writing canonical JSON and parsing it back must return the same QString, so the raw
        // bytes survive the round trip.
        const QByteArray json = canonicalJson(object).value();
        EXPECT_EQ(parseJsonObject(json).value()[QStringLiteral("directory")].toString(), text);
    }
}

TEST(PrivateFiles, AFolderClosedToWritesIsNeitherMadeNorUsedUntilOpenedAgain)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("dados"));
    // Closing the data folder makes every create under it fail with the stored error number and
    // description, and nothing is made on disk.
    closeToWrites(data, FileError{EROFS, QStringLiteral("a pasta de dados não pôde ser bloqueada")});
    // The third path reaches the same folder through .. and is still taken as inside it, while a
    // sibling whose name only starts the same is not.
    for (const QString &inside : {data, data + QStringLiteral("/Shell/x"), data + QStringLiteral("/../dados/a")}) {
        const auto failure = createPrivateFolder(inside);
        ASSERT_TRUE(failure) << inside.toStdString();
        EXPECT_EQ(failure->error, EROFS);
        EXPECT_EQ(failure->description, QStringLiteral("a pasta de dados não pôde ser bloqueada"));
    }
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_FALSE(createPrivateFolder(data + QStringLiteral("-outra"))) << "a sibling is another folder";
    // An empty path with an empty error opens the folder again, after which creating under it
    // returns no failure.
    closeToWrites(QString(), {});
    EXPECT_FALSE(createPrivateFolder(data + QStringLiteral("/Shell")));
}

} // namespace
