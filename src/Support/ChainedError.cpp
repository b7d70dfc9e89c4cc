/*
 * Builds error chains whose lower links sit behind shared pointers to const, so copying a chain
 * copies only its outermost link; lookups and equality walk the chain link by link.
 */
#include "Support/ChainedError.h"

namespace ovix {

ChainedError::ChainedError(Domain domain, int code, QString description, std::shared_ptr<const ChainedError> underlying)
    : m_domain(domain)
    , m_code(code)
    , m_description(std::move(description))
    , m_underlying(std::move(underlying))
{
}

ChainedError ChainedError::posix(int errnum)
{
    // The text comes from systemErrorText for the same errno.
    return posix(errnum, systemErrorText(errnum));
}

ChainedError ChainedError::posix(int errnum, QString description)
{
    return ChainedError(Domain::posix, errnum, std::move(description), nullptr);
}

ChainedError ChainedError::other(int code, QString description)
{
    return ChainedError(Domain::other, code, std::move(description), nullptr);
}

ChainedError ChainedError::other(int code, QString description, ChainedError underlying)
{
    return ChainedError(Domain::other, code, std::move(description),
                        std::make_shared<const ChainedError>(std::move(underlying)));
}

const ChainedError *ChainedError::firstPosix() const
{
    // The walk starts at this link, so a POSIX error returns itself.
    for (const ChainedError *link = this; link; link = link->underlying()) {
        if (link->domain() == Domain::posix)
            return link;
    }
    return nullptr;
}

bool operator==(const ChainedError &left, const ChainedError &right)
{
    const ChainedError *a = &left;
    const ChainedError *b = &right;
    while (a && b) {
        if (a->m_domain != b->m_domain || a->m_code != b->m_code || a->m_description != b->m_description)
            return false;
        a = a->underlying();
        b = b->underlying();
    }
    // Equal only when both chains end together; a chain that is a prefix of a longer one compares
    // unequal.
    return !a && !b;
}

} // namespace ovix
