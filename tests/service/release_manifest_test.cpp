/*
 * Tests the release manifest without a network, from its text form up to the decision to accept
 * it. A sample manifest is written to text, damaged or extended in one place, signed with test
 * keys and read back. The parser, the signature check and the full check with serial and expiry
 * are tried apart, so a case fails for the reason it names. Cases that alter a signed file leave
 * the signature stale on purpose, while cases about content sign after the change. The held keys
 * are read once and shared by the tests.
 */
#include "release_manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

#include "release_check.h"
#include "release_keys.h"
#include "release_signature.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace {

// Each digest repeats its own letter, so a replacement by text hits just one field. The archives
// are out of name order, one name and one version contain a space, and one version is empty, to
// exercise sorting and escaping.
ReleaseManifest Sample() {
    ReleaseManifest m;
    m.platform = kManifestMac;
    m.serial = 7;
    m.expires = 1900000000;
    m.versionDocumentSha256 = std::string(64, 'a');
    m.driverRecordSha256 = std::string(64, 'b');
    m.archives = {{"update.zip", 1234, std::string(64, 'c'), "3.2"},
                  {"CP210x VCP.zip", 99, std::string(64, 'd'), "6.0 beta"},
                  {"intermediate.zip", 5, std::string(64, 'e'), ""}};
    return m;
}

std::string Key(const std::string& name) {
    return ReadFile(TestKey(name));
}

// Read on the first call and kept until the program ends, so the reference stays valid. The file
// holds the public halves of release.key and second.key; other.key is left out, and so stands for
// a stranger's signature.
const std::vector<ReleaseKey>& HeldKeys() {
    static const std::vector<ReleaseKey> keys = ReadReleaseKeys(Key("release-keys.pem"));
    return keys;
}

// An empty `installed` means a fresh install, where only minSerial sets the floor.
ReleaseTrust Trust(std::optional<std::uint64_t> installed, std::uint64_t minSerial,
                   std::time_t now) {
    ReleaseTrust trust;
    trust.keys = HeldKeys();
    trust.platform = kManifestMac;
    trust.installedSerial = installed;
    trust.minSerial = minSerial;
    trust.now = now;
    return trust;
}

}  // namespace

TEST(ReleaseManifest, ReadsBackWhatItWrites) {
    const ReleaseManifest m = Sample();
    const ReleaseManifest back = ParseManifestBody(ManifestBody(m));
    EXPECT_EQ(back.platform, m.platform);
    EXPECT_EQ(back.serial, m.serial);
    EXPECT_EQ(back.expires, m.expires);
    EXPECT_EQ(back.versionDocumentSha256, m.versionDocumentSha256);
    EXPECT_EQ(back.driverRecordSha256, m.driverRecordSha256);
    // An ASSERT, because the lines below index the vector and must not run if it is shorter.
    ASSERT_EQ(back.archives.size(), 3u);
    // Written in name order: the spaces and the empty version survive their escapes.
    EXPECT_EQ(back.archives[0], m.archives[1]);
    EXPECT_EQ(back.archives[1], m.archives[2]);
    EXPECT_EQ(back.archives[2], m.archives[0]);
}

TEST(ReleaseManifest, RefusesAnyOtherForm) {
    const std::string good = ManifestBody(Sample());
    // Changes the first match in a fresh copy of the good body, so each case carries one fault.
    // The check on `at` catches a case whose text no longer occurs in the sample; replace would
    // then throw std::out_of_range and end the test.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string body = good;
        const std::size_t at = body.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // replace returns a reference to the local string, but the lambda's deduced return type is
        // a plain std::string, so the caller gets a copy.
        return body.replace(at, from.size(), to);
    };
    std::string tooMany = good;
    // Names run from z100 to z169: equal in length, so they sort by number, and after update.zip.
    // With the sample's three that makes 73 well-formed, ordered archives, and only their number
    // can be refused.
    for (int i = 0; i < 70; ++i) {
        tooMany += "archive z" + std::to_string(100 + i) + " 1 " + std::string(64, 'f') + " 1\n";
    }
    // Most cases break one rule of a form that allows a single spelling for each manifest. For
    // example, 99999999999999999999 exceeds the largest 64-bit value, 18446744073709551615, and
    // renaming CP210x to zz puts the first archive after the others. Appending from the last
    // "archive " to the end repeats the update.zip line.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"another format version", replaced("manifest 1\n", "manifest 2\n")},
        {"the format's number padded", replaced("manifest 1\n", "manifest 01\n")},
        {"a serial with a leading zero", replaced("serial 7", "serial 07")},
        {"a negative serial", replaced("serial 7", "serial -7")},
        {"a serial too large", replaced("serial 7", "serial 99999999999999999999")},
        {"an expiry that is not a number", replaced("expires 1900000000", "expires soon")},
        {"an upper-case digest", replaced(std::string(64, 'a'), std::string(64, 'A'))},
        {"a short digest", replaced(std::string(64, 'a'), std::string(63, 'a'))},
        {"a line missing", replaced("platform macOS\n", "")},
        {"lines swapped",
         replaced("serial 7\nexpires 1900000000\n", "expires 1900000000\nserial 7\n")},
        {"archives out of order", replaced("archive CP210x", "archive zz")},
        {"an archive twice", good + good.substr(good.rfind("archive "))},
        {"a needless escape", replaced("update.zip", "update%2Ezip")},
        {"a lower-case escape", replaced("CP210x%20VCP", "CP210x%2aVCP")},
        {"a cut escape", replaced("6.0%20beta", "6.0%2")},
        {"an archive line with a field missing", replaced(" 1234 ", " ")},
        {"two spaces", replaced("serial 7", "serial  7")},
        {"a carriage return", replaced("platform macOS\n", "platform macOS\r\n")},
        {"no line end at the end", good.substr(0, good.size() - 1)},
        {"a line of no keyword", good + " extra\n"},
        {"an empty line", good + "\n"},
        {"an upper-case keyword", good + "Extra line\n"},
        {"a keyword that starts with a digit", good + "1extra line\n"},
        {"an unknown line with a control byte", good + "extra \x01\n"},
        {"an unknown line with a byte beyond ASCII", good + "extra \xC3\xA9\n"},
        {"a signature line inside the body",
         replaced("serial 7\n", "serial 7\nsignature 0123 4567\n")},
        {"the first line again", good + "coordinator-release-manifest 1\n"},
        {"a known keyword out of its place", good + "serial 8\n"},
        {"a known keyword without its value", good + "archive\n"},
        {"more archives than allowed", tooMany},
        {"empty", ""},
        {"longer than allowed", good + std::string(kMaxManifestSize, '\n')},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ParseManifestBody(c.body), ManifestRefusal) << c.name;
    }
}

TEST(ReleaseManifest, SkipsLinesOfALaterRevisionAndKeepsThemUnderTheSignature) {
    const std::string good = ManifestBody(Sample());
    // An empty `before` appends at the end; otherwise the lines go in front of the first match.
    const auto inserted = [&](const std::string& before, const std::string& lines) {
        std::string body = good;
        const std::size_t at = before.empty() ? body.size() : body.find(before);
        EXPECT_NE(at, std::string::npos) << before;
        return body.insert(at, lines);
    };
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"after the archives", inserted("", "mirror https://example.invalid/a%20b\n")},
        {"after the first line", inserted("platform ", "minimum-updater 4\n")},
        {"between archives, two of them",
         inserted("archive intermediate", "archive-note 1 two  spaces \nflag\n")},
        {"before the document digests", inserted("version-document", "x-9 -\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReleaseManifest m = ParseManifestBody(c.body);
        EXPECT_EQ(m.serial, 7u);
        // The unknown lines are skipped, not counted as archives, even "archive-note", which
        // begins like a known keyword.
        EXPECT_EQ(m.archives.size(), 3u);
        EXPECT_EQ(m.versionDocumentSha256, std::string(64, 'a'));
        // Written back, as the publisher does when it signs the tree again.
        EXPECT_EQ(ManifestBody(m), c.body);

        // Serial 7 equals the installed one and the clock is well before the expiry of 1900000000,
        // so only the form and the signature decide here.
        const ReleaseTrust trust = Trust(7, 0, 1800000000);
        const std::string file = SignManifest(c.body, {Key("release.key")});
        EXPECT_EQ(CheckedManifest(file, trust).serial, 7u);
        // The added lines are signed: without them the signature no longer holds.
        EXPECT_THROW(CheckedManifest(good + file.substr(c.body.size()), trust), ManifestRefusal);
    }
    // A new format version is refused, even one that reads like this one.
    std::string format2 = good;
    // Changed before signing, so the signature is good and the refusal can come only from the
    // format number.
    format2.replace(format2.find(" 1\n"), 3, " 2\n");
    EXPECT_THROW(
        CheckedManifest(SignManifest(format2, {Key("release.key")}), Trust(7, 0, 1800000000)),
        ManifestRefusal);
}

TEST(ReleaseSignature, AcceptsOnlyASignatureByAHeldKey) {
    const std::string body = ManifestBody(Sample());
    const std::string byRelease = SignManifest(body, {Key("release.key")});
    const std::string bySecond = SignManifest(body, {Key("second.key")});
    const std::string byOther = SignManifest(body, {Key("other.key")});
    const std::string rotation = SignManifest(body, {Key("other.key"), Key("release.key")});
    std::string changed = byRelease;
    // "serial " is 7 characters long, so this is the digit itself. Serial 8 is just as well formed
    // as 7, which leaves the signature to catch the change.
    changed[body.find("serial 7") + 7] = '8';
    std::string badSignature = byRelease;
    // The last character is the line end, so the one before it is the signature's last digit.
    // Switching between 0 and 1 changes it for certain and keeps the line well formed.
    badSignature[badSignature.size() - 2] =
        badSignature[badSignature.size() - 2] == '0' ? '1' : '0';
    std::string otherId = byRelease;
    // The signature line starts at body.size(), and "signature " takes 10 characters, so this is
    // the first digit of the key id. The signature itself stays intact, but no held key goes by
    // that id.
    otherId[body.size() + 10] = otherId[body.size() + 10] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string file;
        bool accepted;
    } cases[] = {
        {"signed by the first key", byRelease, true},
        {"signed by the second key of the file", bySecond, true},
        {"two signatures, one by a held key", rotation, true},
        {"signed by another key", byOther, false},
        {"not signed", body, false},
        {"a byte of the body changed", changed, false},
        {"a byte of the signature changed", badSignature, false},
        {"a key id no key has", otherId, false},
        {"cut short", byRelease.substr(0, byRelease.size() - 1), false},
        {"cut in the body", byRelease.substr(0, 40) + byRelease.substr(body.size()), false},
        {"an empty file", "", false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            // What comes back is the signed body without the signature lines, ready for the
            // parser.
            EXPECT_EQ(VerifiedManifestBody(c.file, HeldKeys()), body) << c.name;
        } else {
            // The file is verified and then parsed, so a refusal at either step passes. What
            // matters is that a damaged file does not get through both.
            EXPECT_THROW(
                {
                    const std::string_view verified = VerifiedManifestBody(c.file, HeldKeys());
                    ParseManifestBody(verified);
                },
                ManifestRefusal)
                << c.name;
        }
    }
}

TEST(ReleaseSignature, ReadsKeyFiles) {
    ASSERT_EQ(HeldKeys().size(), 2u);
    // The ids are compared with ones worked out from the private keys, which also shows that the
    // keys come back in the order of the file.
    EXPECT_EQ(HeldKeys()[0].id, PublicHalf(Key("release.key")).id);
    EXPECT_EQ(HeldKeys()[1].id, PublicHalf(Key("second.key")).id);
    EXPECT_NE(HeldKeys()[0].id, HeldKeys()[1].id);
    EXPECT_THROW(ReadReleaseKeys(""), std::runtime_error);
    // A private key where public ones belong, a damaged or cut block after a good one, and
    // other text between keys.
    EXPECT_THROW(ReadReleaseKeys(Key("release.key")), std::runtime_error);
    const std::string pub = Key("release.pub");
    // The second block has its character at index 40 replaced by "!", which is not a base64
    // character. The good block before it must not save the file.
    EXPECT_THROW(ReadReleaseKeys(pub + pub.substr(0, 40) + "!" + pub.substr(41)),
                 std::runtime_error);
    // Ten characters fewer cut into the closing line of the second block.
    EXPECT_THROW(ReadReleaseKeys(pub + pub.substr(0, pub.size() - 10)), std::runtime_error);
    EXPECT_THROW(ReadReleaseKeys(pub + "note\n" + pub), std::runtime_error);
    // Blank lines between blocks are allowed, and a repeated key is kept twice, not merged.
    EXPECT_EQ(ReadReleaseKeys(pub + "\n\n" + pub).size(), 2u);
    // Signing needs the private half, so a public key file is refused here, the reverse of the
    // reading cases above.
    EXPECT_THROW(SignManifest("x\n", {Key("release.pub")}), std::runtime_error);
}

// What a maker may hand the build by mistake: each is refused with the reason and the way to the
// right file, and the program's own reading of it at run time fails without throwing.
TEST(ReleaseSignature, RefusesKeyFilesThatAreNotEd25519PublicKeysAndSaysWhy) {
    // An RSA public key, as `openssl pkey -pubout` writes one.
    const std::string rsaPublic =
        "-----BEGIN PUBLIC KEY-----\n"
        "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDQnDbORm+A6ixgZe0KUN2g4GaJ\n"
        "e1BjzigusgdBeJoKVCk4EceEjk5SBrjWpRQUwlrj8jnKDiSEl4CEn4b56K1/voZB\n"
        "+hUXWlAVkH4vvrcCRl3siPXA04QL3GGt0y5VN0WBXzyMh9SJb8oXFkmgkkYBQFNZ\n"
        "7uJXMD0n5bHyUx9wzQIDAQAB\n"
        "-----END PUBLIC KEY-----\n";
    const std::string privateKey = Key("release.key");
    const std::string publicKey = Key("release.pub");
    const struct {
        const char* name;
        std::string pem;
        const char* reason;
    } cases[] = {
        {"an RSA public key", rsaPublic, "not an Ed25519 key"},
        {"an RSA public key after a good one", publicKey + rsaPublic, "not an Ed25519 key"},
        {"the private key alone", privateKey, "openssl pkey -in release.key -pubout"},
        {"the private key and the public one", privateKey + publicKey,
         "openssl pkey -in release.key -pubout"},
        {"the public key and the private one", publicKey + privateKey,
         "openssl pkey -in release.key -pubout"},
    };
    // Each file is read both ways. ReadReleaseKeys must throw, while ReadBuiltInKeys must return
    // with the same reason in `fault` and with no keys, even where a good key stands beside the
    // bad one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadReleaseKeys(c.pem);
            // Reached only when the call above did not throw; without it a file wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        const BuiltInKeys built = ReadBuiltInKeys(c.pem.c_str());
        EXPECT_TRUE(built.keys.empty());
        EXPECT_NE(built.fault.find(c.reason), std::string::npos) << built.fault;
    }
    // Written anew, a key reads back as itself.
    const ReleaseKey key = ReadReleaseKeys(publicKey).at(0);
    // The raw key bytes are compared, so the round trip shows that the key survives, whatever the
    // text looks like.
    EXPECT_EQ(ReadReleaseKeys(PublicKeyPem(key)).at(0).raw, key.raw);
    EXPECT_EQ(ReadBuiltInKeys("").fault, "");
}

TEST(ReleaseCheck, RefusesBelowTheLargerFloorAndPastTheExpiryWithoutOverflow) {
    // The two ends of the 64-bit range stand in for absurd dates. At kMin, now - expires
    // overflows; at kMax, expires plus the skew would, and so would taking the skew from a clock
    // at kMin. The comparison has to give the right answer without any of these sums.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The floor is the larger of the installed and the minimum serial: 7 passes over an installed
    // 2 but fails a minimum of 8. Both limits are inclusive: a serial equal to the floor is
    // accepted, as is a clock at exactly expiry plus kExpirySkew, while one second more is
    // refused.
    const struct {
        const char* name;
        std::uint64_t serial;
        std::optional<std::uint64_t> installed;
        std::uint64_t minSerial;
        std::int64_t expires;
        std::time_t now;
        bool accepted;
    } cases[] = {
        {"at the installed serial, above the minimum", 7, 7, 3, 1900000000, 1800000000, true},
        {"below the installed serial", 6, 7, 3, 1900000000, 1800000000, false},
        {"a fresh install at the minimum", 7, std::nullopt, 7, 1900000000, 1800000000, true},
        {"a fresh install below the minimum", 6, std::nullopt, 7, 1900000000, 1800000000, false},
        // An installation from before the build's minimum: the minimum still holds.
        {"above the installed serial but below the minimum", 7, 2, 8, 1900000000, 1800000000,
         false},
        {"at the minimum above the installed serial", 8, 2, 8, 1900000000, 1800000000, true},
        {"expired just within the skew", 7, 7, 0, 1800000000, 1800000000 + kExpirySkew, true},
        {"expired just past the skew", 7, 7, 0, 1800000000, 1800000000 + kExpirySkew + 1, false},
        // now - expires overflows here, and a wrapped difference never expires.
        {"expired at the dawn of time", 7, 7, 0, kMin, 1800000000, false},
        {"expired at the dawn of time, seen at the end of it", 7, 7, 0, kMin,
         static_cast<std::time_t>(kMax), false},
        {"expiring at the end of time", 7, 7, 0, kMax, 1800000000, true},
        {"a clock at the dawn of time", 7, 7, 0, 1900000000, static_cast<std::time_t>(kMin), true},
    };
    for (const auto& c : cases) {
        ReleaseManifest m = Sample();
        m.serial = c.serial;
        m.expires = c.expires;
        const ReleaseTrust trust = Trust(c.installed, c.minSerial, c.now);
        // Signed with a held key after the serial and expiry are set, so the signature holds in
        // each case and only the numbers decide.
        const std::string file = SignManifest(ManifestBody(m), {Key("release.key")});
        if (c.accepted) {
            EXPECT_NO_THROW(CheckedManifest(file, trust)) << c.name;
        } else {
            EXPECT_THROW(CheckedManifest(file, trust), ManifestRefusal) << c.name;
        }
    }
}
