// A second process for the instance channel's tests.
//
//   instance_channel_peer send FOLDER ACTION [DIR...]   exit 0 when the instance took it, 1 when not
//   instance_channel_peer raw SOCKET ACTION              the frame without the client's own checks;
//                                                        exit 0 when acknowledged, 1 when not
//   instance_channel_peer serve FOLDER                   listens; prints "ready", then one line per request
#include "Platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

#include <cstdio>

using namespace ovix;

namespace {

std::optional<InstanceAction> actionNamed(const QString &name)
{
    if (name == u"newWindow")
        return InstanceAction::NewWindow;
    if (name == u"newTab")
        return InstanceAction::NewTab;
    if (name == u"quit")
        return InstanceAction::Quit;
    if (name == u"reopen")
        return InstanceAction::Reopen;
    return std::nullopt;
}

int rawSend(const QString &socketPath, const InstanceRequest &request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return 1;
    const QByteArray payload = request.toJson();
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(payload.size()), frame.data());
    socket.write(frame + payload);
    socket.waitForBytesWritten(5000);
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(5000))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"serve") {
        auto channel = InstanceChannel::listen(args[1]);
        if (!channel) {
            std::printf("failed %s\n", qPrintable(channel.error().description));
            return 2;
        }
        QObject::connect(channel->get(), &InstanceChannel::requestReceived, [](const InstanceRequest &request) {
            std::printf("%s\n", request.toJson().constData());
            std::fflush(stdout);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (args.size() >= 3 && (args[0] == u"send" || args[0] == u"raw")) {
        const std::optional<InstanceAction> action = actionNamed(args[2]);
        if (!action)
            return 2;
        const InstanceRequest request{*action, args.mid(3)};
        if (args[0] == u"raw")
            return rawSend(args[1], request);
        return InstanceChannel::send(request, std::chrono::seconds(10), args[1]) ? 0 : 1;
    }
    return 2;
}
