/*
 * Owns at most one SSH master link, keyed by destination, options and local folder, and runs each
 * remote request over it. link reuses the current link when the key matches and otherwise drops it
 * before making another. list, resolvesToDirectory and preview each wrap one SFTPConnection call
 * in a Body for perform, and settle applies the outcome on the main thread.
 */
#include "Explorer/RemoteExplorerModel.h"

namespace ovix {

namespace {

// Between the alias and each option: a character no typed word holds.
constexpr char16_t kKeySeparator = u'\u001F';

} // namespace

bool RemoteExplorerError::isCancelled() const
{
    // get_if gives null for the other alternatives, which are never cancellations.
    const auto *failure = std::get_if<RemoteFailure>(&reason);
    return failure && failure->kind == RemoteFailure::Kind::cancelled;
}

QString RemoteExplorerError::description() const
{
    // FileError holds its description as a field, while the other alternatives compute theirs; if
    // constexpr picks the form for each type.
    return std::visit(
        [](const auto &value) -> QString {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, FileError>)
                return value.description;
            else
                return value.description();
        },
        reason);
}

RemoteExplorerModel::RemoteExplorerModel(QObject *parent)
    : QObject(parent)
{
}

QString RemoteExplorerModel::key(const RemoteContext &context)
{
    // Example: alias "srv" with the options "-p" and "2222", run in "/home/u", gives those four
    // parts joined by U+001F; without a folder the key has three parts.
    QStringList parts = QStringList{context.alias} + context.options;
    if (!context.localDirectory.isEmpty())
        parts.append(context.localDirectory);
    return parts.join(QChar(kKeySeparator));
}

RemoteMasterLink::Created RemoteExplorerModel::link(const RemoteContext &context)
{
    const QString wanted = key(context);
    if (m_link && m_key == wanted)
        return m_link;
    // The old link is let go before the new one is made, so on failure m_link stays empty, the key
    // is cleared and the status is idle.
    shutdown();
    auto made = makeLink(context.alias, context.options, context.localDirectory);
    if (!made)
        return made;
    m_link = *made;
    m_key = wanted;
    return made;
}

void RemoteExplorerModel::retry()
{
    setStatus(Status::idle());
}

void RemoteExplorerModel::shutdown()
{
    // m_link is cleared before the status changes, so a slot reacting to statusChanged already
    // sees no link.
    const std::shared_ptr<RemoteMasterLink> dropped = std::exchange(m_link, nullptr);
    m_key.reset();
    setStatus(Status::idle());
    if (dropped)
        dropped->stopDropped();
}

QCoro::Task<RemoteExplorerModel::Outcome<RemoteListing>> RemoteExplorerModel::list(QString path,
                                                                                    RemoteContext context,
                                                                                    CancellationToken cancel)
{
    Body<RemoteListing> body = [path](SFTPConnection &connection) { return connection.list(path); };
    return perform<RemoteListing>(std::move(context), std::move(body), std::move(cancel));
}

QCoro::Task<RemoteExplorerModel::Outcome<RemoteResolution>>
RemoteExplorerModel::resolvesToDirectory(QString path, RemoteContext context, CancellationToken cancel)
{
    // The explicit return type lets both the Unexpected and the enum value convert to the one
    // Expected.
    Body<RemoteResolution> body = [path](SFTPConnection &connection) -> Expected<RemoteResolution, RemoteFailure> {
        auto answer = connection.resolvesToDirectory(path);
        if (!answer)
            return Unexpected(answer.error());
        return *answer ? RemoteResolution::directory : RemoteResolution::other;
    };
    return perform<RemoteResolution>(std::move(context), std::move(body), std::move(cancel));
}

QCoro::Task<RemoteExplorerModel::Outcome<QString>> RemoteExplorerModel::preview(QString path,
                                                                                 RemoteContext context,
                                                                                 CancellationToken cancel)
{
    Body<QString> body = [path](SFTPConnection &connection) { return connection.preview(path); };
    return perform<QString>(std::move(context), std::move(body), std::move(cancel));
}

void RemoteExplorerModel::settle(const RemoteContext &context, const std::shared_ptr<RemoteMasterLink> &link,
                                 const RemoteExplorerError *failure)
{
    // A request served by a link the model has since let go says nothing
    // about the current one (its start may have been cut short on purpose).
    if (link != m_link)
        return;
    // Success means ready and a missing master means unavailable; any other failure leaves the
    // status as it is.
    if (!failure)
        setStatus(Status::ready());
    else if (failure->isUnavailable())
        setStatus(Status::unavailable(context.alias, failure->description()));
}

void RemoteExplorerModel::setStatus(Status status)
{
    // Setting an equal status emits nothing, so repeated successes do not make the view redraw.
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

} // namespace ovix
