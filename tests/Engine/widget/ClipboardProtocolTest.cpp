/*
 * Checks the OSC 5522 clipboard protocol against a fake host. Each request goes to
 * ClipboardProtocol::handle together with a ClipboardHost, and the list of reply packets it
 * returns is compared with the exact bytes expected. The host's fields set what it supports and
 * permits, and they record what was written and how often permission was asked.
 */
#include "Engine/Widget/ClipboardProtocol.h"

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

// In this fake delegate, the primary location has no type list and only text/plain has data
// ("hi"). Writes are stored in written and always succeed.
class ClipboardHost : public TerminalDelegate
{
public:
    QStringList clipboardCapabilities() override { return capabilities; }
    std::optional<QStringList> clipboardAvailableTypes(ClipboardLocation location) override
    {
        if (location == ClipboardLocation::Primary)
            return std::nullopt;
        return QStringList{QStringLiteral("text/plain"), QStringLiteral("image/png")};
    }
    std::optional<QByteArray> clipboardReadType(ClipboardLocation, const QString &mime) override
    {
        if (mime == QStringLiteral("text/plain"))
            return QByteArray("hi");
        return std::nullopt;
    }
    ClipboardWriteResult clipboardWriteContent(ClipboardLocation, const ClipboardContent &content) override
    {
        written = content;
        return ClipboardWriteResult::Written;
    }
    bool clipboardPermission(ClipboardAccess access, ClipboardLocation) override
    {
        ++permissionAsks;
        // Read and write permission are answered separately, so a case can deny one and still
        // allow the other.
        return access == ClipboardAccess::Read ? allowRead : allowWrite;
    }

    // image/png is not listed here, so an alias to it is dropped from a write.
    QStringList capabilities{QStringLiteral("text/plain"), QStringLiteral("text/html")};
    bool allowRead = true;
    bool allowWrite = true;
    int permissionAsks = 0;
    ClipboardContent written;
};

QByteArray b64(const char *text)
{
    return QByteArray(text).toBase64();
}

QByteArray reply(const QByteArray &body)
{
    // Wraps a body as ESC ] 5522 ; body ESC \, the form every expected reply takes.
    return "\x1b]5522;" + body + "\x1b\\";
}

TEST(ClipboardProtocol, ReadsAnswerOnlyWhatTheHostAllows)
{
    struct Case {
        const char *name;
        QByteArray request;
        bool allowRead;
        QList<QByteArray> expected;
    };
    // With allowRead false, the "." listing still yields OK, DATA and DONE. The id "a+b!" comes
    // back as "a+b". image/png gets no DATA packet because clipboardReadType returns nothing for
    // it. Primary fails with ENOSYS because its type list is nullopt.
    const Case cases[] = {
        {"listing needs no permission", "type=read;" + b64("."), false,
         {reply("type=read:status=OK"), reply("type=read:status=DATA:mime=" + b64(".") + ';' + b64("text/plain image/png")),
          reply("type=read:status=DONE")}},
        {"data when allowed", "type=read:id=a+b!;" + b64("text/plain image/png"), true,
         {reply("type=read:status=OK:id=a+b"),
          reply("type=read:status=DATA:mime=" + b64("text/plain") + ":id=a+b;" + b64("hi")),
          reply("type=read:status=DONE:id=a+b")}},
        {"denied gets no data", "type=read;" + b64("text/plain"), false, {reply("type=read:status=EPERM")}},
        {"missing location", "type=read:loc=primary;" + b64("text/plain"), true, {reply("type=read:status=ENOSYS")}},
        {"bad base64", "type=read;***", true, {reply("type=read:status=EINVAL")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardHost host;
        host.allowRead = c.allowRead;
        ClipboardProtocol protocol;
        EXPECT_EQ(protocol.handle(c.request, host), c.expected);
    }

    // A host with no capabilities answers a read with ENOSYS, even though it would allow reading.
    ClipboardHost unsupported;
    unsupported.capabilities.clear();
    ClipboardProtocol protocol;
    EXPECT_EQ(protocol.handle("type=read;" + b64("text/plain"), unsupported),
              QList<QByteArray>{reply("type=read:status=ENOSYS")});
}

TEST(ClipboardProtocol, WritesArriveInPartsAndEndWithOneStatus)
{
    ClipboardHost host;
    ClipboardProtocol protocol;
    const QByteArray mime = "mime=" + b64("text/plain");
    // Write packets get no reply until the empty wdata that ends the write, and the two parts join
    // to "hello".
    EXPECT_TRUE(protocol.handle("type=write", host).isEmpty());
    EXPECT_TRUE(protocol.handle("type=wdata:" + mime + ';' + b64("hel"), host).isEmpty());
    EXPECT_TRUE(protocol.handle("type=wdata:" + mime + ';' + b64("lo"), host).isEmpty());
    EXPECT_TRUE(protocol.handle("type=walias:" + mime + ';' + b64("text/html image/png"), host).isEmpty());
    EXPECT_EQ(protocol.handle("type=wdata", host), QList<QByteArray>{reply("type=write:status=DONE")});
    // Types the host does not support are left out.
    EXPECT_EQ(host.written, (ClipboardContent{{"text/plain", "hello"}, {"text/html", "hello"}}));

    // A broken packet fails the write once; the rest of it is ignored.
    host.written.clear();
    // The invalid base64 "%%%" gives EINVAL at once, so the final empty wdata has no status left
    // to send.
    protocol.handle("type=write", host);
    EXPECT_EQ(protocol.handle("type=wdata:" + mime + ";%%%", host),
              QList<QByteArray>{reply("type=write:status=EINVAL")});
    EXPECT_TRUE(protocol.handle("type=wdata:" + mime + ';' + b64("x"), host).isEmpty());
    EXPECT_TRUE(protocol.handle("type=wdata", host).isEmpty());
    EXPECT_TRUE(host.written.empty());

    // With writing denied, the end of the write gives EPERM and nothing reaches the host.
    host.allowWrite = false;
    protocol.handle("type=write", host);
    protocol.handle("type=wdata:" + mime + ';' + b64("secret"), host);
    EXPECT_EQ(protocol.handle("type=wdata", host), QList<QByteArray>{reply("type=write:status=EPERM")});
    EXPECT_TRUE(host.written.empty());
}

} // namespace
} // namespace ovix::engine::test
