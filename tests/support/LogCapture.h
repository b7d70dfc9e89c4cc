#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ovix::test {

// Records the log lines of one category while it lives (one at a time per
// process), so a test can count them and check that no secret is in them.
class LogCapture
{
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    bool anyContains(const QString &text) const
    {
        for (const QString &line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = s_current;
        if (self && context.category && QByteArray(context.category) == self->m_category)
            self->m_lines << message;
        else if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline LogCapture *s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace ovix::test
