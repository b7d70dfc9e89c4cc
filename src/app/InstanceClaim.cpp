#include "app/InstanceClaim.h"

#include <QDeadlineTimer>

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

} // namespace

InstanceClaim claimInstance(const InstanceRequest &request, const QString &folder,
                            std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        auto lock = InstanceLock::acquire(folder);
        if (lock) {
            InstanceClaim claim;
            claim.outcome = InstanceClaim::Outcome::Instance;
            claim.lock = std::move(*lock);
            return claim;
        }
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
        switch (InstanceChannel::handOver(request, deadline, folder)) {
        case HandOver::Delivered: {
            InstanceClaim claim;
            claim.outcome = InstanceClaim::Outcome::HandedOver;
            return claim;
        }
        case HandOver::NoAnswer:
        case HandOver::NoListener:
            break;
        }
        if (deadline.hasExpired())
            return refused(notAnsweredMessage(patience));
        std::this_thread::sleep_for(std::min(kRetryPause, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

} // namespace ovix::app
