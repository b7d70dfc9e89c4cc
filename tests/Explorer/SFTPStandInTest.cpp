// The client against a stand-in that replays scripted frames: replies that
// break the protocol, limits, the deadline and cancellation.

#include "Explorer/SFTPConnection.h"
#include "ExplorerTestSupport.h"
#include "Support/Cancellation.h"
#include "support/ChildProcesses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

namespace ovix::test {
namespace {

// Four bytes holding the value as SFTPPacket encodes a 32-bit number. Used for the script's byte
// counts and pause lengths.
QByteArray be32(std::uint32_t value)
{
    SFTPPacket packet;
    packet.put32(value);
    return packet.bytes();
}

// Packets as a server sends them (without their length).
namespace Reply {
// A VERSION body is a type byte plus a 4-byte version, 5 bytes in all.
QByteArray version(std::uint32_t version)
{
    return SFTPPacket().put8(SFTP::kVersion).put32(version).bytes();
}
// A STATUS holds the id, the code, the message text and the language tag "en".
QByteArray status(std::uint32_t id, std::uint32_t code, QByteArrayView text = "")
{
    return SFTPPacket().put8(SFTP::kStatus).put32(id).put32(code).putString(text).putString("en").bytes();
}
QByteArray handle(std::uint32_t id, QByteArrayView handle = "h")
{
    return SFTPPacket().put8(SFTP::kHandle).put32(id).putString(handle).bytes();
}
QByteArray data(std::uint32_t id, QByteArrayView bytes)
{
    return SFTPPacket().put8(SFTP::kData).put32(id).putString(bytes).bytes();
}
// The default mode 0100644 is a regular file with rw-r--r--.
struct Name {
    QByteArray name;
    std::uint32_t mode = 0100644;
};
// A NAME holds a count and, for each entry, its name, an empty long name, and attributes whose
// flags 0x4 carry only the permissions, i.e. the mode.
QByteArray names(std::uint32_t id, const QList<Name> &entries)
{
    SFTPPacket packet;
    packet.put8(SFTP::kName).put32(id).put32(std::uint32_t(entries.size()));
    for (const Name &entry : entries)
        packet.putString(entry.name).putString("").put32(0x4).put32(entry.mode);
    return packet.bytes();
}
// A one-entry NAME whose mode 040755 marks a directory.
QByteArray realpath(std::uint32_t id, QByteArrayView path = "/srv")
{
    return names(id, {{path.toByteArray(), 040755}});
}
} // namespace Reply

// The stand-in's script (see tests/support/sftp/SFTPStandIn.cpp). It has
// read INIT when it starts on the script.
class Script
{
public:
    // 'R' makes the scripted server read one request frame and log it.
    Script &request() { return step('R'); }
    // 'W', then the byte count, then the bytes, which the server writes out verbatim.
    Script &raw(const QByteArray &bytes) { return step('W').add(be32(std::uint32_t(bytes.size())) + bytes); }
    // Adds the SFTP length prefix. A framed packet therefore carries two lengths: the script's
    // count for the W step and the frame's own.
    Script &frame(const QByteArray &packet) { return raw(be32(std::uint32_t(packet.size())) + packet); }
    // Reads the next request and answers it.
    Script &reply(const QByteArray &packet) { return request().frame(packet); }
    // 'P' with a duration in milliseconds.
    Script &pause(std::uint32_t ms) { return step('P').add(be32(ms)); }
    Script &closeInput() { return step('C'); }
    Script &ignoreTerm() { return step('I'); }
    Script &hold() { return step('H'); }
    // Sent without an 'R' step, because INIT has already been read when the script begins.
    Script &version3() { return frame(Reply::version(3)); }

    const QByteArray &bytes() const { return m_bytes; }

private:
    // Every step starts with one letter, and its operands follow it directly.
    Script &step(char letter) { return add(QByteArray(1, letter)); }
    Script &add(const QByteArray &bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    QByteArray m_bytes;
};

class SFTPStandInTest : public LocaleFixture
{
protected:
    void SetUp() override
    {
        LocaleFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }

    QString logPath() const { return m_folder.filePath(QStringLiteral("requests.log")); }

    // Writes the script to a file and removes the previous log, so requests() sees only this
    // launch's frames. It then starts the scripted server with the script and log paths as its two
    // arguments.
    SFTPConnection::Opened launch(const Script &script, const SFTPOptions &options = {})
    {
        const QString path = m_folder.filePath(QStringLiteral("script"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.bytes());
        file.close();
        QFile::remove(logPath());
        return SFTPConnection::launch(QStringLiteral(OVIX_SFTP_STAND_IN), {path, logPath()}, options);
    }

    // Every frame the stand-in read, in order.
    QList<QByteArray> requests() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> frames;
        // One hex-encoded frame per line. Empty lines, including the one after the final newline,
        // are skipped, and a missing log gives an empty list.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                frames.append(QByteArray::fromHex(line));
        }
        return frames;
    }

    QTemporaryDir m_folder;
};

using Operation = std::function<QString(SFTPConnection &)>;

// Each operation turns its result into text through outcome(). The one passing case shows success
// as "ok".
const Operation kList = [](SFTPConnection &c) { return outcome(c.list(QStringLiteral("/srv"))); };
const Operation kCanonical = [](SFTPConnection &c) { return outcome(c.canonical(QStringLiteral("/srv"))); };
const Operation kIsFolder = [](SFTPConnection &c) { return outcome(c.resolvesToDirectory(QStringLiteral("/srv"))); };
const Operation kPreview = [](SFTPConnection &c) { return outcome(c.preview(QStringLiteral("/srv/a"))); };

const QString kMalformed = QStringLiteral("O servidor devolveu uma resposta SFTP inválida.");
const QString kNotVersion3 = QStringLiteral("Este servidor não oferece SFTP versão 3.");

// Names n0, n1, … with the default file mode.
QList<Reply::Name> manyNames(int count)
{
    QList<Reply::Name> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append({"n" + QByteArray::number(i)});
    return entries;
}

TEST_F(SFTPStandInTest, RepliesThatBreakTheProtocolFailWithTheirText)
{
    // A listing's requests: REALPATH 1, OPENDIR 2, READDIR from 3.
    const auto listing = [] { return Script().version3().reply(Reply::realpath(1)).reply(Reply::handle(2)); };
    // A preview's: OPEN 1, READ from 2.
    const auto previewing = [] { return Script().version3().reply(Reply::handle(1)); };
    struct Case {
        const char *what;
        Script script;
        Operation operation; // none: the handshake itself fails
        QString expected;
    };
    // 8,388,608 bytes (8 MiB) is accepted: a 5-byte VERSION padded with 8,388,603 bytes. 8,388,609
    // is refused from the length alone. "Shorter than an id" is a type byte plus 2 bytes, under
    // the 4 of an id. The two-NAME case reaches exactly 30,000 (20,000 + 10,000), so the third
    // NAME's single entry makes 30,001.
    const Case cases[] = {
        {"VERSION 6", Script().frame(Reply::version(6)), {}, kNotVersion3},
        {"STATUS instead of VERSION", Script().frame(Reply::status(0, 0)), {}, kNotVersion3},
        {"VERSION without its number", Script().frame(QByteArray(1, char(SFTP::kVersion))), {}, kMalformed},
        {"frame length 0", Script().raw(be32(0)), {}, kMalformed},
        // Only the length is sent: the body must not be waited for.
        {"frame length 8,388,609", Script().raw(be32(8388609)), {}, kMalformed},
        {"frame length 8,388,608",
         Script().frame(Reply::version(3) + QByteArray(8388608 - 5, 'x')).reply(Reply::realpath(1)), kCanonical,
         QStringLiteral("ok")},
        {"another request's id", Script().version3().reply(Reply::realpath(2)), kCanonical, kMalformed},
        {"reply shorter than an id", Script().version3().request().frame(QByteArray(3, char(SFTP::kName))),
         kCanonical, kMalformed},
        {"REALPATH without a name", Script().version3().reply(Reply::names(1, {})), kCanonical, kMalformed},
        {"REALPATH not UTF-8", Script().version3().reply(Reply::realpath(1, "/\xff")), kCanonical, kMalformed},
        {"HANDLE where ATTRS was due", Script().version3().reply(Reply::handle(1)), kIsFolder, kMalformed},
        {"ATTRS with an unknown flag",
         Script().version3().reply(SFTPPacket().put8(SFTP::kAttrs).put32(1).put32(0x10).bytes()), kIsFolder,
         kMalformed},
        {"ATTRS with 1,001 extensions",
         Script().version3().reply(SFTPPacket().put8(SFTP::kAttrs).put32(1).put32(0x80000000).put32(1001).bytes()),
         kIsFolder, kMalformed},
        {"ATTRS cut short",
         Script().version3().reply(SFTPPacket().put8(SFTP::kAttrs).put32(1).put32(0x4).put8(0).bytes()), kIsFolder,
         kMalformed},
        {"STATUS without its code", Script().version3().reply(SFTPPacket().put8(SFTP::kStatus).put32(1).bytes()),
         kIsFolder, kMalformed},
        {"status text", Script().version3().reply(Reply::status(1, 3, "Permission denied")), kIsFolder,
         QStringLiteral("SFTP 3: Permission denied")},
        {"status text not UTF-8", Script().version3().reply(Reply::status(1, 2, "sem \xff")), kIsFolder,
         QStringLiteral("SFTP 2: Erro remoto")},
        {"status without text", Script().version3().reply(SFTPPacket().put8(SFTP::kStatus).put32(1).put32(4).bytes()),
         kIsFolder, QStringLiteral("SFTP 4: Erro remoto")},
        {"EOF where it is not allowed", Script().version3().reply(Reply::status(1, 1, "End of file")), kIsFolder,
         QStringLiteral("SFTP 1: End of file")},
        {"NAME of 100,001", listing().reply(SFTPPacket().put8(SFTP::kName).put32(3).put32(100001).bytes()), kList,
         kMalformed},
        {"NAME past its end", listing().reply(Reply::names(3, {{"a"}}).chopped(1)), kList, kMalformed},
        {"STATUS OK where EOF was due", listing().reply(Reply::status(3, 0)), kList, kMalformed},
        {"30,001 entries in one NAME", listing().reply(Reply::names(3, manyNames(30001))), kList,
         QStringLiteral("Esta pasta excede o limite de 30 mil itens da prévia.")},
        {"30,000 entries over two NAMEs, then one more",
         listing()
             .reply(Reply::names(3, manyNames(20000)))
             .reply(Reply::names(4, manyNames(10000)))
             .reply(Reply::names(5, {{"extra"}})),
         kList, QStringLiteral("Esta pasta excede o limite de 30 mil itens da prévia.")},
        {"empty DATA", previewing().reply(Reply::data(2, "")), kPreview, kMalformed},
        {"STATUS OK where data were due", previewing().reply(Reply::status(2, 0)), kPreview, kMalformed},
        {"DATA over 1 MiB", previewing().reply(Reply::data(2, QByteArray(1048577, 'a'))), kPreview,
         QStringLiteral("A prévia aceita arquivos de texto de até 1 MB.")},
        {"output ends", Script(), {}, RemoteFailure::unavailable().description()},
        {"output ends mid-operation", Script().version3(), kCanonical, RemoteFailure::unavailable().description()},
        {"input closed", Script().closeInput().version3().hold(), kCanonical,
         QStringLiteral("A sessão SFTP foi encerrada.")},
    };
    // Every case launches a fresh process with a fresh log.
    for (const Case &c : cases) {
        auto connection = launch(c.script);
        // A case with no operation compares the launch result itself, which covers the handshake.
        if (!c.operation) {
            EXPECT_EQ(outcome(connection), c.expected) << c.what;
            continue;
        }
        // Otherwise the launch must succeed before the operation runs on the connection.
        ASSERT_TRUE(connection) << c.what << ": " << qPrintable(outcome(connection));
        EXPECT_EQ(c.operation(**connection), c.expected) << c.what;
    }
}

TEST_F(SFTPStandInTest, ListingGoesOnOverEmptyNamesAndClosesItsHandle)
{
    // The first NAME mixes ".", "..", a name with a slash and one with an embedded NUL, and the
    // listing keeps none of them. An empty NAME does not end the listing. EOF at id 6 does, and
    // CLOSE then goes out as id 7.
    auto connection = launch(Script()
                                 .version3()
                                 .reply(Reply::realpath(1, "/"))
                                 .reply(Reply::handle(2, "dir"))
                                 .reply(Reply::names(3, {{"b"}, {"."}, {".."}, {"x/y"}, {QByteArray("n\0ul", 4)}}))
                                 .reply(Reply::names(4, {}))
                                 .reply(Reply::names(5, {{"a", 040755}, {"l", 0120777}}))
                                 .reply(Reply::status(6, 1))
                                 .reply(Reply::status(7, 0)));
    ASSERT_TRUE(connection) << qPrintable(outcome(connection));
    const auto listing = (*connection)->list(QString());
    ASSERT_TRUE(listing) << qPrintable(outcome(listing));
    EXPECT_EQ(listing->path, u"/");
    ASSERT_EQ(listing->entries.size(), 3);
    // Folders come first, so "a" precedes "b" and the symlink "l". Each entry's path and id are
    // "/" plus its name.
    EXPECT_EQ(listing->entries[0], (RemoteEntry{"a", "/a", true, false, false, "/a"}));
    EXPECT_EQ(listing->entries[1], (RemoteEntry{"b", "/b", false, false, false, "/b"}));
    EXPECT_EQ(listing->entries[2], (RemoteEntry{"l", "/l", false, true, false, "/l"}));

    const QList<QByteArray> sent = requests();
    // Eight frames: INIT version 3, REALPATH ".", OPENDIR "/", READDIR for ids 3 to 6, and CLOSE
    // 7. The empty path is asked as ".", and the resolved "/" is then opened.
    ASSERT_EQ(sent.size(), 8);
    EXPECT_EQ(sent[0], SFTPPacket().put8(SFTP::kInit).put32(3).bytes());
    EXPECT_EQ(sent[1], SFTPPacket().put8(SFTP::kRealPath).put32(1).putString(".").bytes());
    EXPECT_EQ(sent[2], SFTPPacket().put8(SFTP::kOpenDir).put32(2).putString("/").bytes());
    EXPECT_EQ(sent[3], SFTPPacket().put8(SFTP::kReadDir).put32(3).putString("dir").bytes());
    EXPECT_EQ(sent[7], SFTPPacket().put8(SFTP::kClose).put32(7).putString("dir").bytes());
}

TEST_F(SFTPStandInTest, AFailedListingStillClosesItsHandleAndKeepsItsOwnError)
{
    // READDIR fails with status 4. CLOSE is still sent, as id 4, and its own failure does not
    // replace the first error.
    auto connection = launch(Script()
                                 .version3()
                                 .reply(Reply::realpath(1))
                                 .reply(Reply::handle(2, "dir"))
                                 .reply(Reply::status(3, 4, "Failure"))
                                 .reply(Reply::status(4, 4, "close failed too")));
    ASSERT_TRUE(connection);
    EXPECT_EQ(outcome((*connection)->list(QStringLiteral("/srv"))), QStringLiteral("SFTP 4: Failure"));
    const QList<QByteArray> sent = requests();
    ASSERT_EQ(sent.size(), 5);
    // Five frames: INIT, REALPATH, OPENDIR, the failed READDIR and the CLOSE with the handle
    // "dir".
    EXPECT_EQ(sent[4], SFTPPacket().put8(SFTP::kClose).put32(4).putString("dir").bytes());
}

TEST_F(SFTPStandInTest, ShortReadsAskForTheNextOffsetTheBytesReceivedGive)
{
    // The offset advances by the bytes received: 0 first, 2 after "ab", then 5 after "cde". EOF at
    // id 4 ends reading and CLOSE is id 5, six frames in all.
    auto connection = launch(Script()
                                 .version3()
                                 .reply(Reply::handle(1, "f"))
                                 .reply(Reply::data(2, "ab"))
                                 .reply(Reply::data(3, "cde"))
                                 .reply(Reply::status(4, 1))
                                 .reply(Reply::status(5, 0)));
    ASSERT_TRUE(connection);
    EXPECT_EQ((*connection)->preview(QStringLiteral("/srv/a")).valueOr(QString()), u"abcde");
    const QList<QByteArray> sent = requests();
    ASSERT_EQ(sent.size(), 6);
    // OPEN carries pflags 1 (read) and an attribute block with no flags.
    EXPECT_EQ(sent[1], SFTPPacket().put8(SFTP::kOpen).put32(1).putString("/srv/a").put32(1).put32(0).bytes());
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t offset = std::array<std::uint64_t, 3>{0, 2, 5}[i];
        // Every READ asks for 32,768 bytes at the running offset.
        EXPECT_EQ(sent[2 + i],
                  SFTPPacket().put8(SFTP::kRead).put32(2 + i).putString("f").put64(offset).put32(32768).bytes());
    }
}

TEST_F(SFTPStandInTest, RepliesThatTogetherPassTheDeadlineFailWithTheTimeout)
{
    Script script;
    // Ids 3 to 299 give 297 empty NAMEs, each sent 40 ms after its request. That is about 11.9 s
    // in all against a 2,000 ms deadline, so only the running total can trip the deadline.
    script.version3().reply(Reply::realpath(1)).reply(Reply::handle(2));
    // Replies keep coming for far longer than the deadline, even on a
    // loaded machine, each well within it.
    for (std::uint32_t id = 3; id < 300; ++id)
        script.request().pause(40).frame(Reply::names(id, {}));
    SFTPOptions options;
    options.timeout = std::chrono::milliseconds(2000);
    auto connection = launch(script, options);
    ASSERT_TRUE(connection);
    EXPECT_EQ(outcome((*connection)->list(QStringLiteral("/srv"))),
              QStringLiteral("O servidor SFTP não respondeu em 20 segundos. Tente atualizar."));
    // More than one reply came before time ran out.
    EXPECT_GT(requests().size(), 5);
}

TEST_F(SFTPStandInTest, ACancellationFromTheMainThreadEndsAListingWithinASlice)
{
    CancellationSource source;
    SFTPOptions options;
    // options.stop follows the source's token, so cancel() on this thread reaches the listing
    // running on the worker thread.
    const CancellationRegistration following = options.stop.follow(source.token());
    // The stand-in answers the first READDIR, then keeps the second waiting.
    auto connection = launch(Script()
                                 .version3()
                                 .reply(Reply::realpath(1))
                                 .reply(Reply::handle(2))
                                 .reply(Reply::names(3, {{"a"}}))
                                 .request()
                                 .pause(60000),
                             options);
    ASSERT_TRUE(connection);
    QString result;
    std::thread worker([&] { result = outcome((*connection)->list(QStringLiteral("/srv"))); });
    // The second READDIR reached the stand-in: the listing is under way.
    QElapsedTimer waited;
    waited.start();
    // Polls the log every 5 ms for up to 10 s, until five frames (INIT, REALPATH, OPENDIR and two
    // READDIRs) show the second READDIR is pending.
    while (requests().size() < 5 && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(requests().size(), 5);

    QElapsedTimer stopping;
    stopping.start();
    source.cancel();
    worker.join();
    // The server holds its reply for 60 s, so finishing within 1 s shows that cancellation, not a
    // reply, ended the wait.
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_EQ(result, QStringLiteral("Operação cancelada."));
}

TEST_F(SFTPStandInTest, AChildThatIgnoresTerminationIsKilledAndReaped)
{
    // Neither the end of its input nor SIGTERM ends this stand-in.
    auto connection = launch(Script().ignoreTerm().version3().hold());
    ASSERT_TRUE(connection);
    // The pid is read before close(), while the connection still has its child.
    const QString child = QString::number((*connection)->childProcessId());
    (*connection)->close();
    const QStringList left = childrenLeftAfter(10000);
    // Lines from childrenLeftAfter start with a pid followed by a space, and none of them may be
    // this child's.
    EXPECT_TRUE(left.filter(QRegularExpression(u'^' + child + u' ')).isEmpty()) << qPrintable(left.join(u'\n'));
}

} // namespace
} // namespace ovix::test
