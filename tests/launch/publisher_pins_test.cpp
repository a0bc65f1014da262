// The publisher pins against the test certificates: the pin follows the key, not the
// certificate, and a list matches any of its entries and nothing else.
#include "publisher_pins.h"

#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "openssl.h"
#include "temp_dir.h"

namespace {

const std::filesystem::path kCerts = UPDATER_TEST_CERTS_DIR;

// Turns a PEM file from the certificate directory into the DER bytes that PublisherPin takes. The
// BIO reads straight out of the pem string without copying it, so that string has to stay alive
// until the certificate is parsed.
std::string Der(const std::string& pemFile) {
    const std::string pem = ReadFile(kCerts / pemFile);
    const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(cert) << pemFile;
    // Starting from null makes i2d_X509 allocate the buffer itself, which is why the bytes are
    // copied out before OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert.get(), &der);
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

TEST(PublisherPin, FollowsTheKeySoARenewalKeepsItAndAnotherSignerDiffers) {
    const std::string pin = PublisherPin(Der("codesign.pem"));
    // A pin is 64 lowercase hexadecimal digits.
    ASSERT_EQ(pin.size(), 64u);
    EXPECT_EQ(pin.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(Der("renewed-codesign.pem"), Der("codesign.pem"));
    EXPECT_EQ(PublisherPin(Der("renewed-codesign.pem")), pin);
    EXPECT_NE(PublisherPin(Der("other-codesign.pem")), pin);
    EXPECT_NE(PublisherPin(Der("rogue-codesign.pem")), pin);
    // What publish/publisher-pin printed for the demo settings is what the program computes.
    if (std::string(build_settings::kWindowsPublisher).size() == 64) {
        // Compared only when the setting has the length of a pin; with a setting of another length
        // this check is skipped.
        EXPECT_EQ(pin, build_settings::kWindowsPublisher);
    }
}

// Refusal shows as an empty string. Both near misses start from a real certificate: one lacks its
// last byte, the other has one NUL too many.
TEST(PublisherPin, AnythingButOneWholeCertificateHasNone) {
    const std::string der = Der("codesign.pem");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", der.substr(0, der.size() - 1)},
        {"a byte after it", der + '\0'},
        {"text", "not a certificate"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PublisherPin(c.bytes), "") << c.what;
    }
}

TEST(IsPinnedPublisher, MatchesOneWholeEntryOfTheList) {
    // Both values are 64 characters long. The rows accept semicolons, commas and spaces as
    // separators and ignore letter case, but a 63 or 65 character neighbour of an entry fails in
    // either direction, so a plain substring search would not pass. An empty pin matches nothing,
    // not even an empty list.
    const std::string a(64, 'a'), b = std::string(63, 'b') + 'c';
    const struct {
        std::string pin;
        std::string pins;
        bool pinned;
    } cases[] = {
        {a, a, true},
        {a, a + ";" + b, true},
        {b, a + ";" + b, true},
        {b, a + ", " + b, true},
        {b, " " + a + " " + b + " ", true},
        {std::string(64, 'A'), a, true},
        {a, b, false},
        {a, "", false},
        {"", "", false},
        {"", a, false},
        {a.substr(0, 63), a, false},
        {a, a.substr(0, 63), false},
        {a + "a", a, false},
        {a, a + "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPinnedPublisher(c.pin, c.pins), c.pinned) << c.pin << " in " << c.pins;
    }
}

}  // namespace
