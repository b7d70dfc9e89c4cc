/*
 * Tests how a Profile is written to and read back from JSON, and how its SSH target decides
 * whether the profile is remote and valid. sampleProfile builds one fixed profile; each test
 * copies it and changes a field. kValidProfile is a hand-written text that the decoding tests edit
 * one key at a time. Reading goes through Profile::fromJson, which yields either a Profile or an
 * error with a kind and a key path, and the tests check both outcomes.
 */
#include "Models/Profile.h"
#include "Models/SSHTarget.h"
#include "Support/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <limits>
#include <optional>

using namespace ovix;

namespace {

// Expected text of sshTargetError for a remote target that does not normalize; the comparison is
// exact, so any change to the message must be made here as well.
const QString kInvalidTarget =
    QStringLiteral("Destino SSH inválido. Informe um alias SSH ou usuário@host, sem opções ou espaços.");

Profile sampleProfile()
{
    // The lower-case UUID, the accented name and the fractional font size make a round trip cover
    // UUID case, non-ASCII text and non-integer numbers.
    return Profile{QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
                   QStringLiteral("Servidor ação"),
                   QStringLiteral("/home/ana"),
                   QStringLiteral("ana@build"),
                   QStringLiteral("/bin/zsh"),
                   AssistantConfiguration{AssistantProvider::anthropic, QStringLiteral("claude-x")},
                   true,
                   13.5};
}

// Each of the eight keys is present with the right type, so changing or removing one key isolates
// that key's error. The id is upper case and the font size is an integer.
const char *const kValidProfile = R"({
    "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "name": "Local", "directory": "/home/ana", "sshTarget": "", "shell": "/bin/bash",
    "assistant": {"provider": "openAI", "model": ""},
    "saveHistory": false, "fontSize": 14
})";

TEST(ProfileJson, RoundTripsThroughTheWrittenTextWithAllEightKeys)
{
    const Profile profile = sampleProfile();
    const QJsonObject object = profile.toJson();
    // Eight keys: id, name, directory, sshTarget, shell, assistant, saveHistory and fontSize, the
    // same set that kValidProfile holds.
    EXPECT_EQ(object.size(), 8);
    // The id comes out upper case and without braces, although sampleProfile parsed it from lower
    // case.
    EXPECT_EQ(object.value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(object.value("assistant").toObject().value("provider").toString(), "anthropic");

    // The object goes through canonicalJson text and parseJsonObject rather than straight into
    // fromJson, so the test covers what is actually stored.
    const auto read = Profile::fromJson(parseJsonObject(canonicalJson(object).value()).value());
    ASSERT_TRUE(read) << read.error().message().toStdString();
    EXPECT_EQ(*read, profile);
}

// JSON has no NaN or infinity: such a size would be written as null and
// make the whole saved window state unreadable.
TEST(ProfileJson, AFontSizeThatIsNoFiniteNumberIsWrittenAsTheDefaultSize)
{
    // Both signs of infinity are listed as well as NaN, so a check that caught only one kind of
    // non-finite value would fail here.
    const double sizes[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double size : sizes) {
        SCOPED_TRACE(size);
        Profile profile = sampleProfile();
        profile.fontSize = size;
        // Writing must succeed for every one of these sizes, and reading the text back must give
        // the default size in place of the bad one.
        const auto text = canonicalJson(profile.toJson());
        ASSERT_TRUE(text) << text.error().message().toStdString();
        const auto read = Profile::fromJson(parseJsonObject(*text).value());
        ASSERT_TRUE(read) << read.error().message().toStdString();
        Profile expected = sampleProfile();
        expected.fontSize = Profile::kDefaultFontSize;
        EXPECT_EQ(*read, expected);
    }
}

TEST(ProfileJson, ReadsLowerCaseIdsAndIgnoresUnknownKeys)
{
    QJsonObject object = jsonText(kValidProfile).toObject();
    // A lower-case id must decode to the same QUuid as the upper-case form.
    object.insert("id", "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    // An unknown key, even one holding an object, must not fail the decode or change any known
    // field.
    object.insert("futureSetting", QJsonObject{{"x", 1}});
    const auto read = Profile::fromJson(object);
    ASSERT_TRUE(read) << read.error().message().toStdString();
    EXPECT_EQ(read->id, sampleProfile().id);
    // The integer 14 in the text reads back as the double 14.0.
    EXPECT_EQ(read->fontSize, 14.0);
}

TEST(ProfileJson, FailsAsAWholeOnAnyMissingOrMistypedValue)
{
    const QJsonObject valid = jsonText(kValidProfile).toObject();
    expectEveryKeyRequired(valid, [](const QJsonObject &object) { return Profile::fromJson(object); });

    struct Case {
        const char *key;
        const char *value;
        DecodeErrorKind kind;
        QStringList path;
    };
    // Each case overwrites one key of the valid object. The path names the nested key at fault, so
    // an assistant object without a provider reports assistant then provider. A numeric string or
    // the number 1 in place of a bool gives TypeMismatch, because no type is coerced. null gives
    // ValueNotFound, not TypeMismatch. An id in braces is DataCorrupted, so only the bare UUID
    // form is accepted.
    const Case cases[] = {
        {"fontSize", R"("14")", DecodeErrorKind::TypeMismatch, {"fontSize"}},
        {"saveHistory", "1", DecodeErrorKind::TypeMismatch, {"saveHistory"}},
        {"name", "null", DecodeErrorKind::ValueNotFound, {"name"}},
        {"shell", R"(["/bin/zsh"])", DecodeErrorKind::TypeMismatch, {"shell"}},
        {"id", R"("not-a-uuid")", DecodeErrorKind::DataCorrupted, {"id"}},
        {"id", R"("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")", DecodeErrorKind::DataCorrupted, {"id"}},
        {"assistant", R"("openAI")", DecodeErrorKind::TypeMismatch, {"assistant"}},
        {"assistant", R"({"model": "gpt"})", DecodeErrorKind::KeyNotFound, {"assistant", "provider"}},
        {"assistant", R"({"provider": "openAI"})", DecodeErrorKind::KeyNotFound, {"assistant", "model"}},
        {"assistant", R"({"provider": "chatgpt", "model": ""})", DecodeErrorKind::DataCorrupted, {"assistant", "provider"}},
        {"assistant", R"({"provider": "openAI", "model": 4})", DecodeErrorKind::TypeMismatch, {"assistant", "model"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        QJsonObject object = valid;
        // Parsing the literal lets a case insert any JSON type, including null, arrays and
        // objects.
        object.insert(c.key, jsonText(c.value));
        const auto read = Profile::fromJson(object);
        // ASSERT and not EXPECT, because error() is read next and only holds a value after a
        // failure.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().path, c.path);
    }
}

TEST(ProfileSshTarget, DecidesRemotenessAndValidityFromTheTarget)
{
    struct Case {
        const char *target;
        bool isRemote;
        std::optional<QString> normalized; // none: invalid target
    };
    // A blank or whitespace-only target is local. Anything else is remote, even if it does not
    // normalize. Surrounding whitespace is trimmed. Whitespace, control or format characters
    // inside the target are rejected, as are a leading dash that ssh would read as an option and
    // an empty user or host around @. Extra @ signs and non-ASCII letters are kept.
    const Case cases[] = {
        {"", false, std::nullopt},
        {"   ", false, std::nullopt},
        {" \n\t\r ", false, std::nullopt},
        {"build", true, "build"},
        {"ana@build.local", true, "ana@build.local"},
        {"  ana@build \n", true, "ana@build"},
        {"a@b@c", true, "a@b@c"},
        {"-oProxyCommand=x", true, std::nullopt},
        {"ana@", true, std::nullopt},
        {"@build", true, std::nullopt},
        {"my host", true, std::nullopt},
        {"ana\t@build", true, std::nullopt},
        {"build\x07", true, std::nullopt},
        {"build\u200B", true, std::nullopt}, // zero-width space, a format character
        {"usuário@máquina", true, "usuário@máquina"},
    };
    for (const auto &c : cases) {
        const QString target = QString::fromUtf8(c.target);
        SCOPED_TRACE(target.toStdString());
        Profile profile = sampleProfile();
        profile.sshTarget = target;
        EXPECT_EQ(profile.isRemote(), c.isRemote);
        // normalized is checked on the raw target, apart from isRemote, so a blank string is both
        // not remote and not normalizable.
        EXPECT_EQ(SSHTarget::normalized(target), c.normalized);
        // A blank target is a valid local profile; a remote one needs a target ssh accepts.
        const bool valid = !c.isRemote || c.normalized.has_value();
        // sshTargetError is empty exactly when the target is valid; otherwise it equals
        // kInvalidTarget.
        EXPECT_EQ(profile.sshTargetError(), valid ? std::nullopt : std::optional(kInvalidTarget));
    }
}

} // namespace
