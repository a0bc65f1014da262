// The Windows signature check against programs the build signed: by the test CA's signer, whose
// key the build pins, by another publisher whose CA the machine running these tests trusts as
// well (its Wine prefix is made so), and by a CA it does not trust.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codesign.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::u8path(CODESIGN_FIXTURES_DIR);

enum class Change {
    None,
    CodeByteFlipped,
    TimeStampByteFlipped,
    Removed,
    HeldUnderAnotherName,
    OtherFolderChecked
};

struct Case {
    const char* name;
    const char* fixture;  // in kFixtures
    Change change;
    bool accepted;
};

const Case kCases[] = {
    {"SignedByThePinnedPublisher", "signed.exe", Change::None, true},
    {"SignedByThePinnedPublishersRenewedCertificate", "renewed.exe", Change::None, true},
    {"SignedByAnotherPublisherThatATrustedCaCertifies", "other.exe", Change::None, false},
    {"Unsigned", "unsigned.exe", Change::None, false},
    {"SignedThenOneCodeByteChanged", "signed.exe", Change::CodeByteFlipped, false},
    {"SignedByAnUntrustedCaThatTheSignatureCarries", "rogue.exe", Change::None, false},
    {"SignedByAnUntrustedCaAlone", "rogue-leaf.exe", Change::None, false},
    {"NoFileAtAll", "signed.exe", Change::Removed, false},
    // As when a junction on the way is pointed elsewhere after the file was held: the file
    // checked must be the file held.
    {"HeldFileIsNotTheOneAtThePath", "signed.exe", Change::HeldUnderAnotherName, false},
    // Certificates for the pinned key that a signature must not rest on, whatever the
    // system's own verdict.
    {"SignedByAnExpiredCertificateWithoutATimeStamp", "expired.exe", Change::None, false},
    {"SignedByACertificateNotValidYet", "future.exe", Change::None, false},
    {"SignedByACertificateForServerAuthenticationOnly", "server-auth.exe", Change::None, false},
    {"SignedUnderAnIntermediateThatIsNoCa", "under-leaf.exe", Change::None, false},
    // An expired certificate passes only when a trusted time stamp puts the signature inside
    // its validity.
    {"SignedByAnExpiredCertificateStampedWhileValid", "expired-stamped.exe", Change::None, true},
    // The time stamp lies outside what the program's signature covers, so its own signature
    // must be checked: its last bytes are the authority's signature value.
    {"SignedByAnExpiredCertificateStampedThenTheStampChanged", "expired-stamped.exe",
     Change::TimeStampByteFlipped, false},
    {"SignedByAnExpiredCertificateStampedAfterwards", "expired-stamped-late.exe", Change::None,
     false},
    {"SignedByAnExpiredCertificateStampedByAnUntrustedAuthority", "expired-stamped-untrusted.exe",
     Change::None, false},
    // The file must lie in the folder that was checked and is held, whatever its name says.
    {"TheFolderCheckedIsAnotherOne", "signed.exe", Change::OtherFolderChecked, false},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CodeSignatureWin : public ::testing::TestWithParam<Case> {
  protected:
    TempDir m_dir;
};

// Copied under a name and into a folder that are not ASCII, as the install directory's entries
// may be: the check must hand Windows the name it was given.
TEST_P(CodeSignatureWin, AcceptsOnlyAnIntactProgramSignedByThePinnedPublisher) {
    const Case& c = GetParam();
    const fs::path program = m_dir.path() / fs::u8path(u8"Narz\u0119dzia") /
                             fs::u8path(u8"CoordinatorUpgrade-\u017c-1.0.exe");
    fs::create_directories(program.parent_path());
    fs::copy_file(kFixtures / c.fixture, program);
    if (c.change == Change::CodeByteFlipped) {
        // Past the headers, inside the first section, which the signature's hash covers.
        std::string bytes = ReadFile(program);
        ASSERT_GT(bytes.size(), 0x1000u);
        bytes[0x800] = static_cast<char>(bytes[0x800] ^ 0x01);
        WriteFile(program, bytes);
    } else if (c.change == Change::TimeStampByteFlipped) {
        std::string bytes = ReadFile(program);
        bytes[bytes.size() - 64] = static_cast<char>(bytes[bytes.size() - 64] ^ 0x01);
        WriteFile(program, bytes);
    } else if (c.change == Change::Removed) {
        fs::remove(program);
    }
    fs::path held = program;
    if (c.change == Change::HeldUnderAnotherName) {
        held = program.parent_path() / "held.exe";
        fs::copy_file(program, held);
    }

    const std::shared_ptr<EntryHold> hold = EntryHold::Take(held);
    if (c.change == Change::Removed) {
        EXPECT_FALSE(hold);
        return;
    }
    ASSERT_TRUE(hold);
    const fs::path checked = c.change == Change::OtherFolderChecked
                                 ? m_dir.path() / "Checked" / "nV420Updater"
                                 : program.parent_path();
    if (c.change == Change::OtherFolderChecked) {
        CreateInstallDirectory(checked);
    }
    hold->keepFolders(CheckInstallDirectory(checked));
    EXPECT_EQ(VerifyCodeSignature(program, *hold), c.accepted);
    // The verdict must not depend on where an earlier check left the handle.
    EXPECT_EQ(VerifyCodeSignature(program, *hold), c.accepted) << "checked again";
}

INSTANTIATE_TEST_SUITE_P(Programs, CodeSignatureWin, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
