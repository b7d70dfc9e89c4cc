#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ovix {

// Reads the Codex program's standard output without blocking, on the main
// thread: each time the pipe is readable, what it holds goes to the handler
// in chunks, in order; an empty chunk means the program closed its output,
// and nothing follows it.
//
// Main thread only. The handler may stop the reader; a reader is destroyed
// with deleteLater (CodexOutputReader::Handle), since that may happen from
// inside its own delivery.
class CodexOutputReader : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QByteArray &chunk)>;

    struct DeleteLater {
        void operator()(CodexOutputReader *reader) const;
    };
    using Handle = std::unique_ptr<CodexOutputReader, DeleteLater>;

    // Takes ownership of `descriptor`.
    static Handle start(int descriptor, Handler handler);

    // No more deliveries; the descriptor is closed at once.
    void stop();

private:
    CodexOutputReader(int descriptor, Handler handler);
    ~CodexOutputReader() override;
    void readAvailable();

    int m_descriptor;
    Handler m_handler;
    QSocketNotifier *m_notifier;
};

} // namespace ovix
