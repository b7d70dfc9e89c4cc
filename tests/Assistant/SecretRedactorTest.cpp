// The redactor's rules on real-looking secrets, the fast pass against the
// expressions scanning every position, and the timed pass.
#include "Assistant/SecretRedactor.h"
#include "Printers.h"
#include "support/Await.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

const QString kMask = SecretRedactor::kMask.toString();

QString key(const char *kind, const char *body = "MIIEowIBAAKCAQEA0Z3VS5JJcds3xfn/ygWyF8PbnGy\nAbCd==")
{
    return QStringLiteral("-----BEGIN %1-----\n%2\n-----END %1-----").arg(QString::fromUtf8(kind), QString::fromUtf8(body));
}

TEST(SecretRedactor, MasksEachKindOfSecret)
{
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    const QString m = kMask;
    const QString alnum20 = QStringLiteral("A1b2C3d4E5f6G7h8I9j0");
    struct Case {
        QString input;
        QString output;
        int count;
    };
    const Case cases[] = {
        {QString(), QString(), 0},
        {s("make: *** [all] Error 2"), s("make: *** [all] Error 2"), 0},
        // Private keys: five kinds, one without its end, two in a text.
        {key("RSA PRIVATE KEY") + s("\nfim"), m + s("\nfim"), 1},
        {key("EC PRIVATE KEY"), m, 1},
        {key("OPENSSH PRIVATE KEY"), m, 1},
        {key("ENCRYPTED PRIVATE KEY"), m, 1},
        {s("x ") + key("PRIVATE KEY"), s("x ") + m, 1},
        {s("a\n-----BEGIN PRIVATE KEY-----\nMIIE\nmais"), s("a\n") + m, 1},
        {key("RSA PRIVATE KEY") + s("\nmeio\n") + key("EC PRIVATE KEY"), m + s("\nmeio\n") + m, 2},
        {key("CERTIFICATE"), key("CERTIFICATE"), 0},
        // AWS key identifiers: five prefixes; not glued to a letter, not in lower case.
        {s("id=AKIAIOSFODNN7EXAMPLE."), s("id=") + m + s("."), 1},
        {s("ASIAY34FZKBOKMUTVV7A AGPAIOSFODNN7EXAMPL AIDAIOSFODNN7EXAMPLE AROAIOSFODNN7EXAMPLE"),
         m + s(" AGPAIOSFODNN7EXAMPL ") + m + s(" ") + m, 3},
        {s("ASIAY34FZKBOKMUTVV7Q"), m, 1},
        {s("AGPAIOSFODNN7EXAMPLE"), m, 1},
        {s("id=AKIAIOSFODNN7EXAMPLEX"), s("id=AKIAIOSFODNN7EXAMPLEX"), 0},
        {s("id=akiaiosfodnn7example"), s("id=akiaiosfodnn7example"), 0},
        // GitHub tokens of 19 and 20 characters, the five types, fine-grained.
        {s("ghp_") + alnum20.left(19), s("ghp_") + alnum20.left(19), 0},
        {s("ghp_") + alnum20, m, 1},
        {s("gho_%1 ghu_%1 ghs_%1 ghr_%1").arg(alnum20), s("%1 %1 %1 %1").arg(m), 4},
        {s("github_pat_11ABCDEFG0_") + alnum20, m, 1},
        // Provider keys of 15 and 16 characters.
        {s("sk-abcdefghijklmno"), s("sk-abcdefghijklmno"), 0},
        {s("OPENAI_API_KEY=sk-abcdefghijklmnop"), s("OPENAI_API_KEY=") + m, 1},
        {s("sk-ant-api03-abcDEF_123-xyz"), m, 1},
        // Bearer: any case, across a line break, 7 and 8 characters.
        {s("Authorization: Bearer abcdefgh"), s("Authorization: Bearer ") + m, 1},
        {s("authorization: bEaReR eyJhbGciOi.J9x_y~z+/="), s("authorization: bEaReR ") + m, 1},
        {s("Bearer\n  abcdefgh12"), s("Bearer\n  abcdefgh12"), 0},
        {s("Bearer abcdefg"), s("Bearer abcdefg"), 0},
        {s("Authorization: Bearer sk-abcdefghijklmnopqrst"), s("Authorization: Bearer ") + m, 1},
        // Passwords: quoted, unquoted, in a longer name, 64 and 65 characters of name.
        {s("password=\"s3cr3t pass\" ok"), s("password=") + m + s(" ok"), 1},
        {s("senha: 's3cr3t' ok"), s("senha: ") + m + s(" ok"), 1},
        {s("PASSWORD = hunter2\"x"), s("PASSWORD = ") + m + s("\"x"), 1},
        {s("export DB_PASSWORD=hunter2 && run"), s("export DB_PASSWORD=") + m + s(" && run"), 1},
        {QString(63, u'a') + s("_password=x"), QString(63, u'a') + s("_password=") + m, 1},
        {QString(64, u'a') + s("_password=x"), QString(64, u'a') + s("_password=x"), 0},
        {s("password=sk-abcdefghijklmnopqrst"), s("password=") + m, 1},
        {s("Passwd:\n  segredo"), s("Passwd:\n  segredo"), 0},
        // Password options.
        {s("mysql -u root --password=x app"), s("mysql -u root --password=") + m + s(" app"), 1},
        {s("app --senha x"), s("app --senha ") + m, 1},
        {s("app --passwd 'a b'"), s("app --passwd ") + m, 1},
        // Options whose names end in a password word, with a blank or "=".
        {s("./deploy --db-password S3cr3t --env prod"), s("./deploy --db-password ") + m + s(" --env prod"), 1},
        {s("app --admin-pass=S3cr3t --smtp-passwd 'a b' --root-senha x"),
         s("app --admin-pass=%1 --smtp-passwd %1 --root-senha %1").arg(m), 3},
        {s("app --DB_PASSWORD S3cr3t"), s("app --DB_PASSWORD ") + m, 1},
        // What ends a shell command stays after the mask.
        {s("export DB_PASSWORD=x; echo exportado"), s("export DB_PASSWORD=") + m + s("; echo exportado"), 1},
        {s("PASSWORD=x&& run; app --password=y|| exit"),
         s("PASSWORD=%1&& run; app --password=%1|| exit").arg(m), 2},
        {s("sh -c \"DB_PASSWORD=x; echo ok\" '--db-password=S3cr3t'"),
         s("sh -c \"DB_PASSWORD=%1; echo ok\" '--db-password=%1'").arg(m), 2},
        {s("PASSWORD=a;b&c|d"), s("PASSWORD=") + m, 1},
        // Distinctive token prefixes glued to the word before them.
        {s("#aaaaask-ant-api03-5i2eJa6wQx9Lm_Tz"), s("#aaaaa") + m, 1},
        {s("xsk-proj-Ab3dEf6hIj9kLm2n"), s("x") + m, 1},
        {s("aghp_") + alnum20 + alnum20.left(16) + s(" ago_") + alnum20 + alnum20.left(16),
         s("a") + m + s(" ago_") + alnum20 + alnum20.left(16), 1},
        {s("xgithub_pat_11ABCDEFG0_") + alnum20, s("x") + m, 1},
        {s("aaAKIAIOSFODNN7EXAMPLE bbAIDAIOSFODNN7EXAMPLE"), s("aa") + m + s(" bbAIDAIOSFODNN7EXAMPLE"), 1},
        {s("xhvs.CAESIJ7xkq3Ztp9LmQe4VbR2y xglpat-") + alnum20 + s(" xxoxb-123456789012-abc")
             + s(" xnpm_") + alnum20 + alnum20.left(16),
         s("x%1 x%1 x%1 x%1").arg(m), 4},
        // Token, secret and key values of 31 and 32 characters.
        {s("token_id=") + QString(31, u'x'), s("token_id=") + QString(31, u'x'), 0},
        {s("api_token=") + QString(32, u'x'), s("api_token=") + m, 1},
        {s("\"client-secret\": \"") + QString(40, u'Z') + s("\""), s("\"client-secret\": \"") + m + s("\""), 1},
        {s("cache_key ") + QString(32, u'f'), s("cache_key ") + m, 1},
        {s("cache key ") + QString(32, u'f'), s("cache key ") + QString(32, u'f'), 0},
        // Passwords in URLs.
        {s("postgres://app:s3cr3t@db:5432/app"), s("postgres://app:") + m + s("@db:5432/app"), 1},
        {s("git clone https://oauth2:TOKEN@git.example/x.git"), s("git clone https://oauth2:") + m + s("@git.example/x.git"), 1},
        {s("REDIS_URL=redis://:p4ss@cache"), s("REDIS_URL=redis://:") + m + s("@cache"), 1},
        {s("https://x-access-token:ghp_") + alnum20 + s("@github.com"), s("https://x-access-token:") + m + s("@github.com"), 1},
        {s("https://user@host https://host:8080/a@b"), s("https://user@host https://host:8080/a@b"), 0},
        // An "@" in the password: it runs to the last "@" before the host.
        {s("redis://:p@ssw0rd@cache:6379"), s("redis://:") + m + s("@cache:6379"), 1},
        {s("amqp://app:a@b@c@mq/vhost"), s("amqp://app:") + m + s("@mq/vhost"), 1},
        {s("http://app:pw@host/?next=a@b"), s("http://app:") + m + s("@b"), 1},
        // Token shapes: Slack, Google, Stripe live and restricted, npm, GitLab, JWT.
        {s("xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx xoxp-1-2-3-") + alnum20
             + s(" xoxa-2-") + alnum20 + s(" xoxr-") + alnum20,
         s("%1 %1 %1 %1").arg(m), 4},
        {s("xoxb-123 xoxs-") + alnum20, s("xoxb-123 xoxs-") + alnum20, 0},
        {s("?key=AIza") + alnum20 + alnum20.left(15) + s("&x"), s("?key=") + m + s("&x"), 1},
        {s("AIza") + alnum20 + alnum20.left(14), s("AIza") + alnum20 + alnum20.left(14), 0},
        {s("AIza") + alnum20 + alnum20.left(16), s("AIza") + alnum20 + alnum20.left(16), 0},
        {s("sk_live_%1 rk_live_%1 sk_test_%1").arg(alnum20), s("%1 %1 sk_test_%2").arg(m, alnum20), 2},
        {s("//registry.npmjs.org/:_authToken=npm_") + alnum20 + alnum20.left(16),
         s("//registry.npmjs.org/:_authToken=") + m, 1},
        {s("npm_") + alnum20 + alnum20.left(15), s("npm_") + alnum20 + alnum20.left(15), 0},
        {s("glpat-") + alnum20 + s(". glpat-") + alnum20 + s("x.01.0s9xkc1o"), m + s(". ") + m, 2},
        {s("glpat-") + alnum20.left(19), s("glpat-") + alnum20.left(19), 0},
        {s("Cookie: jwt=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk;"),
         s("Cookie: jwt=") + m + s(";"), 1},
        // Masked whole, not its first part by the token assignment rule.
        {s("id_token=eyJhbGciOiJSUzI1NiIsImtpZCI6IjEyMzQ1Njc4OTAifQ.eyJhdWQiOiJ4In0.c2ln"), s("id_token=") + m, 1},
        {s("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc"), s("Authorization: Bearer ") + m, 1},
        {s("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0 eyJa.Yb.c"), s("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0 eyJa.Yb.c"), 0},
        // PGP private key blocks, whole, with or without their end; public blocks stay.
        {key("PGP PRIVATE KEY BLOCK") + s("\nfim"), m + s("\nfim"), 1},
        {s("a\n-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF\nmais"), s("a\n") + m, 1},
        {key("PGP PUBLIC KEY BLOCK"), key("PGP PUBLIC KEY BLOCK"), 0},
        // Both passphrases of a key tool; an empty one stays.
        {s("$ ssh-keygen -p -f ~/.ssh/id_ed25519 -P 'old pass' -N N3wPass"),
         s("$ ssh-keygen -p -f ~/.ssh/id_ed25519 -P %1 -N %1").arg(m), 2},
        {s("ssh-keygen -N '' -P 0ldPass"), s("ssh-keygen -N '' -P ") + m, 1},
        // Structured text at its worst: nested 1,000 deep, escaped quotes
        // and backslashes, a line of 100,000 characters.
        {s("{\"a\":").repeated(1000) + s("{\"password\": \"a\\\"b\\\\\", \"n\": 1}") + s("}").repeated(1000),
         s("{\"a\":").repeated(1000) + s("{\"password\": ") + m + s(", \"n\": 1}") + s("}").repeated(1000), 1},
        {s("x").repeated(50000) + s(" <password>S3cr3t</password> ") + s("y").repeated(50000),
         s("x").repeated(50000) + s(" <password>") + m + s("</password> ") + s("y").repeated(50000), 1},
        // A lone surrogate does not stop the matching; it becomes U+FFFD.
        {QString(QChar(0xD800)) + s(" password=x"), s("\uFFFD password=") + m, 1},
    };
    for (const Case &c : cases) {
        const SecretRedactor::Result result = SecretRedactor::redact(c.input);
        EXPECT_EQ(result, (SecretRedactor::Result{c.output, c.count})) << c.input.toStdString() << "\n→ "
                                                                       << result.text.toStdString();
        EXPECT_EQ(SecretRedactor::redactScanningEverywhere(c.input), result) << c.input.toStdString();
    }
    EXPECT_EQ(SecretRedactor::rules().size(), 15u);
    for (const SecretRedactor::Rule &rule : SecretRedactor::rules())
        EXPECT_TRUE(QRegularExpression(rule.pattern, rule.options).isValid()) << rule.pattern.toStdString();
}

// Secrets as they show in shells, logs and pasted files, by kind. Each
// input holds one secret, which `masked` gives in place of its mask.
TEST(SecretRedactor, MasksSecretsAsTheyAppearInShellsAndLogs)
{
    struct Case {
        const char *kind;
        const char *input;
        const char *secret;
    };
    const Case cases[] = {
        {"setting", "$ export SECRET=hunter2xyz", "hunter2xyz"},
        {"setting", "export API_KEY=Xq7Tb2LmP9rWvN4sKd8e && ./deploy", "Xq7Tb2LmP9rWvN4sKd8e"},
        {"setting", "client_secret=aB3dE5fG7hJ9", "aB3dE5fG7hJ9"},
        {"setting", "GITHUB_CLIENT_SECRET=qwertyuiopas", "qwertyuiopas"},
        {"setting", "  \"apiKey\": \"Ab12Cd34Ef\",", "Ab12Cd34Ef"},
        {"setting", "vault_token: s.Xq7Tb2LmP9rW", "s.Xq7Tb2LmP9rW"},
        {"setting", "$ stripe listen --api-key rk_test_51Ab2Cd", "rk_test_51Ab2Cd"},
        {"setting", "AZURE_STORAGE_KEY=correcthorsebatterystaple", "correcthorsebatterystaple"},
        {"program", "$ mysql -u root -pS3cr3t app", "S3cr3t"},
        {"program", "$ mysqldump -h db -u app -p'two words' app > dump.sql", "'two words'"},
        {"program", "$ MYSQL_PWD=S3cr3t mysql -u root", "S3cr3t"},
        {"program", "$ docker login -u alice -p S3cr3tPass registry.example.com", "S3cr3tPass"},
        {"program", "$ curl -s -u alice:S3cr3t https://api.example.com/v1/me", "S3cr3t"},
        {"program", "$ sshpass -p 'S3cr3t' ssh alice@host", "'S3cr3t'"},
        {"program", "$ redis-cli -h cache -a S3cr3t ping", "S3cr3t"},
        {"program", "$ 7z a -pS3cr3t backup.7z dir", "S3cr3t"},
        {"program", "$ smbclient //srv/share -U alice%S3cr3t", "S3cr3t"},
        {"program", "$ keytool -list -keystore k.jks -storepass changeit", "changeit"},
        {"program", "$ openssl pkcs12 -in id.p12 -passin pass:S3cr3t -nodes", "S3cr3t"},
        {"program", "$ PGPASSWORD=S3cr3t psql -h db", "S3cr3t"},
        {"program", "DB_PASS=S3cr3t", "S3cr3t"},
        {"program", "Server=db;Uid=sa;Pwd=S3cr3t;", "S3cr3t"},
        {"program", "Server=db;Pwd=S3cr3t;Database=app", "S3cr3t;Database=app"},
        {"program", "$ gpg --batch --passphrase S3cr3t -c notes.txt", "S3cr3t"},
        {"header", "> Authorization: Basic YWxpY2U6czNjcjN0", "YWxpY2U6czNjcjN0"},
        {"header", "-H 'Proxy-Authorization: Basic YWxpY2U6czNjcjN0'", "YWxpY2U6czNjcjN0"},
        {"header", "X-API-Key: a1b2c3d4e5", "a1b2c3d4e5"},
        {"header", "x-api-key: 7f3e9a21", "7f3e9a21"},
        {"url", "DATABASE_URL=postgres://app:p/ss?w#rd@db:5432/app", "p/ss?w#rd"},
        {"url", "ftp://alice@example.com:S3cr3t@ftp.example.com/pub", "S3cr3t"},
        {"url", "https://acct.blob.core.windows.net/c/f.txt?sv=2021-08-06&se=2025-01-01&sr=b&sp=r&sig=AbCdEf%2BgHiJ%3D",
         "AbCdEf%2BgHiJ%3D"},
        {"url",
         "https://b.s3.amazonaws.com/k?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=0a1b2c3d4e5f&X-Amz-SignedHeaders=host",
         "0a1b2c3d4e5f"},
        {"url", "https://storage.googleapis.com/b/o?X-Goog-Signature=9f8e7d6c5b4a", "9f8e7d6c5b4a"},
        {"url", "curl -X POST https://hooks.slack.com/services/T0001/B0002/XXXXXXXXXXXXXXXXXXXXXXXX -d @msg.json",
         "T0001/B0002/XXXXXXXXXXXXXXXXXXXXXXXX"},
        {"url", "https://discord.com/api/webhooks/123456789012345678/AbC-dEf_ghi", "123456789012345678/AbC-dEf_ghi"},
        {"structured", "{\"user\": \"bob\", \"password\": \"Sup3rSenha\"}", "\"Sup3rSenha\""},
        {"structured", "    \"db_password\" : \"pa\\\"ss\\\"w0rd\",", "\"pa\\\"ss\\\"w0rd\""},
        {"structured", "{\"passphrase\":123456789,\"id\":1}", "123456789"},
        {"structured", "DATABASES = {'default': {'USER': 'app', 'PASSWORD': 'hunter2x'}}", "'hunter2x'"},
        {"structured", "  'password' => 'S3cr3t',", "'S3cr3t'"},
        {"structured", "  :smtp_password => \"S3cr3t\",", "\"S3cr3t\""},
        {"structured", "<dataSource><user>sa</user><password>S3cr3t!</password></dataSource>", "S3cr3t!"},
        {"structured", "spring.datasource.password=S3cr3t", "S3cr3t"},
        {"structured", "  senha: \"S3cr3t\"", "\"S3cr3t\""},
        {"structured", "args: [\"--password\", \"S3cr3t\"]", "\"S3cr3t\""},
        {"token", "$ vault login hvs.CAESIJ7xkq3Ztp9LmQe4VbR2yW8sN1uHdOa6fGcK5iXjTvPz",
         "hvs.CAESIJ7xkq3Ztp9LmQe4VbR2yW8sN1uHdOa6fGcK5iXjTvPz"},
        {"token", "token               hvb.AAAAAQJb7Xk2mP9qLz4RtW8yV3nC6hF1sD5gJ0aEuK",
         "hvb.AAAAAQJb7Xk2mP9qLz4RtW8yV3nC6hF1sD5gJ0aEuK"},
        {"token", "doppler run --token dp.st.prd.bAqhcVzrhy5cRHkOlNTc0Ve6w5NUDCpcutm8vGE9myi -- ./app",
         "dp.st.prd.bAqhcVzrhy5cRHkOlNTc0Ve6w5NUDCpcutm8vGE9myi"},
        {"program", "$ ssh-keygen -t ed25519 -N 'correct horse' -f ~/.ssh/deploy", "'correct horse'"},
        {"program", "$ openssl enc -aes-256-cbc -salt -in a.tar -out a.enc -k S3cr3t", "S3cr3t"},
        {"file", "machine api.example.com login alice password S3cr3t", "S3cr3t"},
        {"file", "machine api.example.com\n  login alice\n  password S3cr3t\n", "S3cr3t"},
        {"file",
         "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: k\nPublic-Lines: 1\nAAAAC3NzaC1lZDI1NTE5\n"
         "Private-Lines: 1\nAAAAIBdnQ+xx/yy=\nPrivate-MAC: 8a9f",
         "Private-Lines: 1\nAAAAIBdnQ+xx/yy="},
        {"file", "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nP2/56wAAA\n---- END SSH2 ENCRYPTED PRIVATE KEY ----",
         "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nP2/56wAAA\n---- END SSH2 ENCRYPTED PRIVATE KEY ----"},
    };
    for (const Case &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        QString expected = input;
        expected.replace(QString::fromUtf8(c.secret), kMask);
        const SecretRedactor::Result result = SecretRedactor::redact(input);
        EXPECT_EQ(result, (SecretRedactor::Result{expected, 1})) << c.kind << ": " << c.input << "\n→ "
                                                                  << result.text.toStdString();
        EXPECT_EQ(SecretRedactor::redactScanningEverywhere(input), result) << c.input;
    }
}

// Ordinary output in which a trigger word stands before an identifier or
// a word of prose: nothing is masked.
TEST(SecretRedactor, LeavesOrdinaryTextAlone)
{
    const char *const texts[] = {
        "Idempotency-Key: 550e8400-e29b-41d4-a716-446655440000",
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
        "ERROR: duplicate primary key 3f2a9c1d4e5b6a7f8091a2b3c4d5e6f7",
        "Bearer authentication is the simplest scheme.",
        "Basic Authentication is not enabled for this realm",
        "Password:\nls: cannot access 'x': No such file or directory",
        "[sudo] password for alice:\nSorry, try again.",
        "key_count=3 sort_key=created_at secretName: my-tls-secret",
        "\"prompt_tokens\": 1234, \"total_tokens\": 5678",
        "token: ${{ secrets.GITHUB_TOKEN }}",
        "def connect(api_key: Optional[str] = None):",
        "$ docker run -p 8080:80 nginx && mkdir -p /tmp/x && ssh -p2222 host",
        "$ unzip -p archive.zip notes.txt | git log -p HEAD",
        "$ curl -u alice https://api.example.com/",
        "PWD=/home/alice/proj\nOLDPWD=/home/alice",
        "https://user@host https://host:8080/a@b ssh://git@github.com:22/x.git",
        "The machine is down; password reset needed.",
        "npm WARN deprecated request@2.88.2: see https://github.com/request/request/issues/3142",
        "passwd: password updated successfully",
        "passwd: Authentication token manipulation error",
        "$ pip install sk-video-processing-toolkit",
        "$ ssh-keygen -t ed25519 -N '' -f ~/.ssh/id_ed25519",
        "{\"type\": \"password\", \"minLength\": 8, \"password\": \"\", \"passphrase\": null}",
        "\"password\": {\"minLength\": 8}",
        "$ ./deploy --password-file /run/secrets/db --env prod --no-password --ask-pass site.yml",
        "$ app --bypass now --compass north --skip-password x",
        "highs_A1b2C3d4E5f6G7h8I9j0 throughghp_A1b2C3",
    };
    for (const char *text : texts) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(SecretRedactor::redact(input), (SecretRedactor::Result{input, 0})) << text;
        EXPECT_EQ(SecretRedactor::redactScanningEverywhere(input), (SecretRedactor::Result{input, 0})) << text;
    }
}

// Random texts built from the pieces the rules look for: the fast pass
// must find exactly what scanning every position finds.
TEST(SecretRedactor, FastPassEqualsScanningEverywhere)
{
    const QStringList pieces{
        QStringLiteral("password"), QStringLiteral("PassWD"), QStringLiteral("senha"), QStringLiteral("token"),
        QStringLiteral("SECRET"), QStringLiteral("key"), QStringLiteral("Bearer"), QStringLiteral("://"),
        QStringLiteral("https"), QStringLiteral("git+ssh"), QStringLiteral("@"), QStringLiteral(":"),
        QStringLiteral("="), QStringLiteral("\""), QStringLiteral("'"), QStringLiteral(" "), QStringLiteral("\n"),
        QStringLiteral("-"), QStringLiteral("_"), QStringLiteral("."), QStringLiteral("/"), QStringLiteral("--"),
        QStringLiteral("sk-"), QStringLiteral("ghp_"), QStringLiteral("AKIA"), QStringLiteral("-----BEGIN"),
        QStringLiteral(" PRIVATE KEY-----"), QStringLiteral("-----END"), SecretRedactor::kMask.toString(),
        QStringLiteral("\u017F"), QStringLiteral("\u212A"), QStringLiteral("é"), QStringLiteral("日本"),
        QString::fromUcs4(U"\U0001D400"), QStringLiteral("\t"), QStringLiteral("\u2028"), QStringLiteral("\u00A0"),
        // Letters that case-insensitive matching folds onto "s" and "k".
        QStringLiteral("\u212Aey"), QStringLiteral("\u017Fecret"), QStringLiteral("pa\u017F\u017Fword"),
        QStringLiteral("to\u212Aen"), QStringLiteral("\u017FENHA"),
        // The token shapes' beginnings, and runs of the lengths they need.
        QStringLiteral("xoxb-"), QStringLiteral("xoxr-"), QStringLiteral("AIza"), QStringLiteral("sk_live_"),
        QStringLiteral("rk_live_"), QStringLiteral("npm_"), QStringLiteral("glpat-"), QStringLiteral("eyJ"),
        QStringLiteral("eyJhbGci"), QStringLiteral(".eyJzdWIi"), QStringLiteral(".c2ln"),
        QStringLiteral("AIzaA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r"),
        QStringLiteral("-----BEGIN PGP PRIVATE KEY BLOCK-----"), QStringLiteral("-----END PGP PRIVATE KEY BLOCK-----"),
        QStringLiteral("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r"), QStringLiteral("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8"),
        // Programs, their flags and the words of a .netrc entry.
        QStringLiteral("mysql"), QStringLiteral("-p"), QStringLiteral("curl"), QStringLiteral("-u"),
        QStringLiteral("docker"), QStringLiteral("login"), QStringLiteral("redis-cli"), QStringLiteral("-a"),
        QStringLiteral("machine"), QStringLiteral("default"), QStringLiteral("-storepass"), QStringLiteral("-passin"),
        QStringLiteral("pass:"), QStringLiteral("\\\n"), QStringLiteral("%"), QStringLiteral(","), QStringLiteral(";"),
        QStringLiteral("|"), QStringLiteral("sshpass"), QStringLiteral("_pwd"), QStringLiteral("_PASS"),
        QStringLiteral("podman"), QStringLiteral("--creds"), QStringLiteral("smbclient"), QStringLiteral("-U"),
        QStringLiteral("7z"), QStringLiteral("password"),
        // Settings, headers and URLs.
        QStringLiteral("api_"), QStringLiteral("API_KEY"), QStringLiteral("auth"), QStringLiteral("S3cr3t"),
        QStringLiteral("Authorization: "), QStringLiteral("Basic "), QStringLiteral("?"), QStringLiteral("&"),
        QStringLiteral("#"), QStringLiteral("sig="), QStringLiteral("://hooks.slack.com/services/"),
        QStringLiteral("Private-Lines: 2\n"), QStringLiteral("AAAA"), QStringLiteral("550e8400-e29b-41d4-a716-446655440000"),
        QStringLiteral("2222"),
        // Structured text, secret managers' tokens and key tools.
        QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("</"), QStringLiteral("=>"), QStringLiteral(":="),
        QStringLiteral("\\\""), QStringLiteral("{"), QStringLiteral("null"), QStringLiteral("passwd: "),
        QStringLiteral("hvs."), QStringLiteral("hvb."), QStringLiteral("dp.st."), QStringLiteral("dp.pt."),
        QStringLiteral("ops_eyJ"), QStringLiteral("ssh-keygen"), QStringLiteral(" -P "), QStringLiteral(" -N "),
        QStringLiteral("openssl"), QStringLiteral(" -k "), QStringLiteral("sk-video-processing"),
    };
    std::uint64_t state = 0x0DDBA11;
    const auto below = [&state](std::uint32_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t((state >> 33) % n);
    };
    const QString alphabet = QStringLiteral("abcXYZ0129_-");
    int differences = 0;
    int masked = 0;
    for (int round = 0; round < 3000 && differences < 5; ++round) {
        QString text;
        const std::uint32_t parts = 1 + below(24);
        for (std::uint32_t p = 0; p < parts; ++p) {
            if (below(3) == 0) {
                const std::uint32_t length = below(5) == 0 ? 28 + below(45) : below(8);
                for (std::uint32_t i = 0; i < length; ++i)
                    text += alphabet[below(std::uint32_t(alphabet.size()))];
            } else {
                text += pieces[below(std::uint32_t(pieces.size()))];
            }
        }
        const SecretRedactor::Result fast = SecretRedactor::redact(text);
        const SecretRedactor::Result reference = SecretRedactor::redactScanningEverywhere(text);
        masked += fast.count;
        if (fast != reference) {
            ++differences;
            ADD_FAILURE() << "input: " << text.toStdString() << "\nfast: " << fast.text.toStdString() << " ("
                          << fast.count << ")\nreference: " << reference.text.toStdString() << " (" << reference.count
                          << ")";
        }
    }
    EXPECT_GT(masked, 200) << "the random texts must hold secrets to compare anything";
}

QCoro::Task<void> keep(QCoro::Task<std::optional<SecretRedactor::Result>> task,
                       std::optional<std::optional<SecretRedactor::Result>> *outcome)
{
    *outcome = co_await std::move(task);
}

struct TimedPass : ::testing::Test {
    ManualClock clock;
    void SetUp() override { Clock::install(&clock); }
    void TearDown() override { Clock::install(nullptr); }
};

TEST_F(TimedPass, TheTimerWinsOverAWorkerHeldOnALatch)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::optional<SecretRedactor::Result>> outcome;
    auto task = keep(SecretRedactor::redact(QStringLiteral("sk-abcdefghijklmnop"), 2s,
                                            [released, finished](const QString &text) {
                                                released.wait();
                                                SecretRedactor::Result result = SecretRedactor::redact(text);
                                                *finished = true;
                                                return result;
                                            }),
                     &outcome);
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome);
    clock.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::nullopt) << "the limit ran out first";

    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return finished->load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(*outcome, std::nullopt) << "the late result is dropped";
}

TEST_F(TimedPass, AWorkerInTimeGivesItsResultAndStopsTheTimer)
{
    std::optional<std::optional<SecretRedactor::Result>> outcome;
    auto task = keep(SecretRedactor::redact(QStringLiteral("Bearer abcdefgh"), 2s,
                                            [](const QString &text) { return SecretRedactor::redact(text); }),
                     &outcome);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, (SecretRedactor::Result{QStringLiteral("Bearer ") + kMask, 1}));
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(5s);
    EXPECT_EQ(**outcome, (SecretRedactor::Result{QStringLiteral("Bearer ") + kMask, 1}));
}

} // namespace
