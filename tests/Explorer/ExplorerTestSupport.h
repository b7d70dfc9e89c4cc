#pragma once

#include "Explorer/RemoteEntry.h"
#include "Support/Result.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace ovix::test {

inline constexpr const char *kSftpServer = "/usr/lib/openssh/sftp-server";

// What an operation gave: its failure's text, or "ok".
template <class T>
QString outcome(const Expected<T, RemoteFailure> &result)
{
    return result ? QStringLiteral("ok") : result.error().description();
}

// Names sort in the user's locale; the tests fix it to Brazilian Portuguese
// and put back what was there.
class LocaleFixture : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace ovix::test
