#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ovix::engine {

enum class ClipboardLocation : std::uint8_t { Clipboard, Primary };
enum class ClipboardAccess : std::uint8_t { Read, Write };
enum class ClipboardWriteResult : std::uint8_t { Written, Unsupported, Denied };

// One MIME type and its bytes, as a program hands them to the clipboard.
using ClipboardContent = std::vector<std::pair<QString, QByteArray>>;

// A program's progress report (OSC 9;4): state, optional percentage, and
// the payload as sent, for hosts that want more than the parsed state.
struct ProgramStatus {
    enum class State : std::uint8_t { Hidden = 0, Normal = 1, Error = 2, Indeterminate = 3, Paused = 4 };
    State state = State::Hidden;
    std::optional<int> progress; // 0..100
    QByteArray payload;
    friend bool operator==(const ProgramStatus &, const ProgramStatus &) = default;
};

// What a TerminalWidget asks of its host. Every call arrives on the main
// thread. The widget holds its delegate weakly: a destroyed delegate is
// simply no longer asked.
class TerminalDelegate
{
public:
    TerminalDelegate() = default;
    virtual ~TerminalDelegate() = default;
    TerminalDelegate(const TerminalDelegate &) = delete;
    TerminalDelegate &operator=(const TerminalDelegate &) = delete;

    virtual void sizeChanged(int /*columns*/, int /*rows*/) {}
    virtual void setTitle(const QString &) {}
    virtual void workingDirectoryReported(const QString &) {} // OSC 7 text as sent
    // Every byte the widget writes to the child comes through here.
    virtual void send(const QByteArray &) {}
    virtual void scrolled(double /*position 0..1*/) {}
    virtual void openLink(const QString & /*link*/, const QMap<QString, QString> & /*parameters*/) {}
    virtual void bell() {}

    // OSC 52.
    virtual void clipboardCopy(const QByteArray &) {}
    virtual std::optional<QByteArray> clipboardRead() { return std::nullopt; }

    // OSC 5522. With no capabilities every request is refused.
    virtual QStringList clipboardCapabilities() { return {}; }
    virtual std::optional<QStringList> clipboardAvailableTypes(ClipboardLocation) { return std::nullopt; }
    virtual std::optional<QByteArray> clipboardReadType(ClipboardLocation, const QString & /*mime*/)
    {
        return std::nullopt;
    }
    virtual ClipboardWriteResult clipboardWriteContent(ClipboardLocation, const ClipboardContent &)
    {
        return ClipboardWriteResult::Unsupported;
    }
    virtual bool clipboardPermission(ClipboardAccess, ClipboardLocation) { return false; }

    virtual void osc1337(const QByteArray & /*payload*/) {}
    // Screen rows with new content; only while the widget reports them.
    virtual void rowsChanged(int /*firstRow*/, int /*lastRow*/) {}
    virtual void programStatusChanged(const ProgramStatus &) {}

private:
    friend class TerminalWidget;
    // Lets the widget notice that its delegate is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace ovix::engine
