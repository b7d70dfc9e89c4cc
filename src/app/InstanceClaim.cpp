#include "app/InstanceClaim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace ovix::app {

namespace {

// Between tries while the running instance is not listening yet.
constexpr std::chrono::milliseconds kRetryPause{100};

InstanceClaim refused(QString message)
{
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::Refused;
    claim.message = std::move(message);
    return claim;
}

QString notAnsweredMessage(std::chrono::milliseconds patience)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
    return QStringLiteral("ovix: o OVIX já está aberto, mas não respondeu em %1 segundos. Nada foi aberto nem "
                          "gravado; tente de novo quando ele voltar a responder.")
        .arg(seconds);
}

// The data folder is another instance's, and that one cannot be reached.
QString unreachableMessage(const QString &reason)
{
    return QStringLiteral("ovix: o OVIX não foi aberto: %1, que esta execução não alcança (a pasta de execução "
                          "difere). Nada foi aberto nem gravado; abra o OVIX pela mesma sessão ou feche o outro.")
        .arg(reason);
}

} // namespace

InstanceClaim claimInstance(const InstanceRequest &request, const QString &folder, const QString &dataFolder,
                            std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        auto lock = InstanceLock::acquire(folder);
        // The instance to hand the request to: the runtime folder's holder,
        // or the data folder's.
        QString holder = folder;
        if (lock) {
            std::optional<InstanceLock> runtimeLock(std::move(*lock));
            auto data = DataFolderLock::acquire(dataFolder, folder);
            if (data || data.error().kind == DataFolderLock::Refusal::Kind::Unusable) {
                InstanceClaim claim;
                claim.outcome = InstanceClaim::Outcome::Instance;
                claim.lock = std::move(runtimeLock);
                if (data)
                    claim.dataLock = std::move(*data);
                else
                    claim.unlockedData = data.error();
                return claim;
            }
            // Not the instance: the runtime folder's lock goes at once.
            runtimeLock.reset();
            const DataFolderLock::Refusal &refusal = data.error();
            // Held by an instance that found another runtime folder: reach it
            // there, or say why not. A holder that has not noted its folder
            // yet is starting: tried again below.
            holder = refusal.holderRuntimeFolder;
            if (holder == folder || (!holder.isEmpty() && (!QDir::isAbsolutePath(holder) || !QFileInfo::exists(holder))))
                return refused(unreachableMessage(refusal.description));
        } else {
            switch (lock.error().kind) {
            case InstanceChannelError::Kind::FolderUnusable:
                return refused(QStringLiteral("ovix: o OVIX não foi aberto: %1. A pasta de execução precisa ser só "
                                              "do seu usuário (modo 700).")
                                   .arg(lock.error().description));
            case InstanceChannelError::Kind::ListenFailed:
                return refused(QStringLiteral("ovix: o OVIX não foi aberto: %1.").arg(lock.error().description));
            case InstanceChannelError::Kind::AlreadyRunning:
                break;
            }
        }
        if (!holder.isEmpty()) {
            switch (InstanceChannel::handOver(request, deadline, holder)) {
            case HandOver::Delivered: {
                InstanceClaim claim;
                claim.outcome = InstanceClaim::Outcome::HandedOver;
                return claim;
            }
            case HandOver::NoAnswer:
            case HandOver::NoListener:
                break;
            }
        }
        if (deadline.hasExpired())
            return refused(holder == folder ? notAnsweredMessage(patience)
                                            : unreachableMessage(QStringLiteral("a pasta de dados %1 está em uso por "
                                                                                "outro OVIX")
                                                                     .arg(dataFolder)));
        std::this_thread::sleep_for(std::min(kRetryPause, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

} // namespace ovix::app
