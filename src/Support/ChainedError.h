#pragma once

#include "Support/SystemErrorText.h"

#include <QString>

#include <memory>

namespace ovix {

// A failure and, optionally, the failure beneath it, outermost first: a step
// of ours ("could not read the folder") over the system call that refused
// (errno). Code that judges a failure walks the chain to the link it cares
// about instead of parsing texts. Immutable once built; copies share the
// links beneath, so a chain may cross threads.
class ChainedError
{
public:
    enum class Domain : unsigned char {
        posix, // `code` is an errno value
        other, // `code` is the producer's own, meaningful only to it
    };

    // An errno with the system's text for it.
    static ChainedError posix(int errnum);
    // An errno with a text of our own.
    static ChainedError posix(int errnum, QString description);
    // A failure of our own, with what caused it when known.
    static ChainedError other(int code, QString description);
    static ChainedError other(int code, QString description, ChainedError underlying);

    Domain domain() const { return m_domain; }
    int code() const { return m_code; }
    // The text shown for the whole chain: the outermost link's.
    const QString &description() const { return m_description; }
    // The link beneath, none at the end of the chain.
    const ChainedError *underlying() const { return m_underlying.get(); }
    // The first POSIX link, this one included; none when the chain has none.
    const ChainedError *firstPosix() const;

    // Equal when every link has the same domain, code and text.
    friend bool operator==(const ChainedError &left, const ChainedError &right);

private:
    ChainedError(Domain domain, int code, QString description, std::shared_ptr<const ChainedError> underlying);

    Domain m_domain;
    int m_code;
    QString m_description;
    std::shared_ptr<const ChainedError> m_underlying;
};

} // namespace ovix
