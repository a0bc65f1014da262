// The demo's signature check, its signing counterpart and its opener, driven as the launcher
// drives them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "codesign_posix.h"
#include "launcher.h"
#include "run_process.h"
#include "temp_dir.h"
#include "time_scale.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kTools = DEMO_TOOLS_DIR;

// Looks every 5 ms until the scaled ten seconds are over. The last look decides, so a file that
// appears right at the deadline still counts.
bool WaitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(10s);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return fs::exists(file);
}

class DemoToolsTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path installDir = dir.path() / "install";
    fs::path bundle = installDir / "Coordinator Upgrade 100.app";
    fs::path key = dir.path() / "keys" / "demo.pem";
    // The signing tool is given only the path of key, so this name has to be the one it uses for
    // the public half.
    fs::path publicKey = dir.path() / "keys" / "demo.pem.pub";
    fs::path log = dir.path() / "log";

    // Only the folder is made here. The tests write no key themselves, yet expect the public one
    // to exist once the first signing has returned.
    void SetUp() override { fs::create_directories(key.parent_path()); }

    // A bundle whose program waits (ten seconds at most) for "go" in the log directory, then
    // records its working directory and arguments, so a test can tell whether the opener waited
    // for it. A file in the bundle names the log directory.
    void makeBundle(const fs::path& where) {
        fs::create_directories(log);
        const fs::path macos = where / "Contents" / "MacOS";
        // The output is written to .ran and then renamed, so a test waiting for "ran" cannot read
        // it half written. The script gives up after 1000 rounds of 0.01 s.
        WriteFile(macos / "CoordinatorUpgrade", R"(#!/bin/sh
log=$(cat "$(dirname "$0")/../Resources/log-dir")
i=0
while [ ! -e "$log/go" ]; do
    i=$((i + 1))
    [ $i -gt 1000 ] && exit 1
    sleep 0.01
done
{ pwd -P; printf '%s\n' "$@"; } > "$log/.ran"
mv "$log/.ran" "$log/ran"
)");
        fs::permissions(macos / "CoordinatorUpgrade", fs::perms::owner_all);
        WriteFile(where / "Contents" / "Info.plist", "<plist/>\n");
        WriteFile(where / "Contents" / "Resources" / "log-dir", log.string());
        // The length is given because the data begins with a zero byte: made from the literal
        // alone, the string would be empty.
        WriteFile(where / "Contents" / "Resources" / "firmware.bin", std::string("\0\1\2", 3));
    }

    // A tool that could not be started fails the test here, so the status returned is left to tell
    // whether the signing itself worked. The key is a parameter so that a test can sign again with
    // another one.
    int sign(const fs::path& signingKey, const fs::path& target) {
        const ProcessResult r = RunProcess(kTools / "demo-sign-bundle",
                                           {signingKey.string(), target.string()}, dir.path());
        EXPECT_TRUE(r.started) << r.error;
        return r.exitStatus;
    }

    // Checked as the launcher checks, with the requirement for `team`; the demo signer stands
    // for TEVALTEST1.
    bool verify(const fs::path& target, const std::string& team = "TEVALTEST1") {
        // The team appears twice: the fixed TEVALTEST1 belongs to the checking command, while
        // `team` goes into the requirement. The setting is split at blanks, so none of the paths
        // in it may contain one.
        const std::string setting =
            (kTools / "demo-verify-signature").string() + " " + publicKey.string() + " TEVALTEST1";
        return VerifyCodeSignatureWith(setting, team, target);
    }
};

TEST_F(DemoToolsTest, ASignedBundleIsAcceptedAsItIs) {
    makeBundle(bundle);
    ASSERT_EQ(sign(key, bundle), 0);
    EXPECT_TRUE(fs::exists(publicKey));
    EXPECT_TRUE(verify(bundle));
    EXPECT_TRUE(verify(bundle)) << "checking must not change the bundle";
}

TEST_F(DemoToolsTest, AnyChangeAfterSigningIsRejected) {
    const fs::path program = bundle / "Contents" / "MacOS" / "CoordinatorUpgrade";
    const fs::path resource = bundle / "Contents" / "Resources" / "firmware.bin";
    const fs::path otherKey = dir.path() / "keys" / "other.pem";
    // The changes run only in the loop below, each on a bundle rebuilt and signed just before. The
    // changed byte keeps the file's length of three, so comparing names and sizes would not find
    // it.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a changed byte", [&] { WriteFile(resource, std::string("\0\1\3", 3)); }},
        {"an added file", [&] { WriteFile(bundle / "Contents" / "MacOS" / "extra", ""); }},
        {"an added empty folder", [&] { fs::create_directories(bundle / "Contents" / "New"); }},
        {"a removed file", [&] { fs::remove(bundle / "Contents" / "Info.plist"); }},
        {"a renamed file", [&] { fs::rename(resource, resource.string() + ".old"); }},
        {"a program no longer runnable",
         [&] { fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write); }},
        {"a file made runnable", [&] { fs::permissions(resource, fs::perms::owner_all); }},
        {"a file replaced by a link",
         [&] {
             // The name must be free first, because create_symlink fails where something already
             // exists.
             fs::remove(resource);
             fs::create_symlink("/etc/hostname", resource);
         }},
        {"a missing signature", [&] { fs::remove_all(bundle / "Contents" / "_CodeSignature"); }},
        {"signed with another key", [&] { ASSERT_EQ(sign(otherKey, bundle), 0); }},
    };
    for (const auto& c : cases) {
        // makeBundle only writes its own files, so an extra file, folder or link from the case
        // before would stay without this.
        fs::remove_all(bundle);
        makeBundle(bundle);
        ASSERT_EQ(sign(key, bundle), 0);
        // Accepted before the change, so that the refusal afterwards can only come from the
        // change.
        ASSERT_TRUE(verify(bundle)) << c.what;
        c.change();
        EXPECT_FALSE(verify(bundle)) << c.what;
    }
    // A bundle that was never there must be refused as well.
    EXPECT_FALSE(verify(installDir / "Missing Upgrade.app"));
}

// The requirement is what keeps another team's signature, valid as it is, from starting.
TEST_F(DemoToolsTest, OnlyTheRequirementForTheSignersTeamIsMet) {
    makeBundle(bundle);
    ASSERT_EQ(sign(key, bundle), 0);
    // TEVALTEST lacks only the last character, so a matching beginning is not enough. The empty
    // team is refused because verify does not ask for signatures without a team to be accepted.
    const struct {
        const char* team;
        bool accepted;
    } cases[] = {
        {"TEVALTEST1", true},
        {"OTHERTEAM1", false},
        {"TEVALTEST", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify(bundle, c.team), c.accepted) << '"' << c.team << '"';
    }
}

TEST_F(DemoToolsTest, TheOpenerStartsTheProgramDetachedAndReturns) {
    makeBundle(bundle);
    const ProcessResult opened =
        RunProcess(kTools / "demo-open", {bundle.filename().string()}, installDir);
    ASSERT_TRUE(opened.succeeded()) << opened.error;
    // The program is still waiting for "go", so the opener returned without waiting for it.
    EXPECT_FALSE(fs::exists(log / "ran"));
    WriteFile(log / "go", "");
    ASSERT_TRUE(WaitForFile(log / "ran"));
    // The script prints its physical directory, hence canonical. Without arguments its printf
    // still writes one empty line, which is the second line feed.
    EXPECT_EQ(ReadFile(log / "ran"), fs::canonical(installDir).string() + "\n\n");
}

TEST_F(DemoToolsTest, TheOpenerRefusesABundleWithoutExactlyOneProgram) {
    makeBundle(bundle);
    const fs::path second = bundle / "Contents" / "MacOS" / "Second";
    WriteFile(second, "#!/bin/sh\n");
    fs::permissions(second, fs::perms::owner_all);
    fs::create_directories(installDir / "Empty Upgrade.app" / "Contents" / "MacOS");
    // Two programs, none, and no bundle at all.
    for (const char* name : {"Coordinator Upgrade 100.app", "Empty Upgrade.app", "Gone.app"}) {
        const ProcessResult r = RunProcess(kTools / "demo-open", {name}, installDir);
        // Without this, an opener that never ran could pass for one that refused.
        EXPECT_TRUE(r.started) << r.error;
        EXPECT_NE(r.exitStatus, 0) << name;
    }
}

TEST_F(DemoToolsTest, TheLauncherStartsASignedBundleThroughBoth) {
    makeBundle(bundle);
    ASSERT_EQ(sign(key, bundle), 0);
    CloseWindowWorker::Setup setup;
    setup.installDir = installDir;
    setup.sysstr = "Darwin";
    std::atomic<int> closes{0};
    setup.postForcedClose = [&] { ++closes; };
    setup.pause = 0ms;
    setup.verifySignature = [&](const fs::path& entry, const EntryHold&) { return verify(entry); };
    setup.openCommand = (kTools / "demo-open").string();
    // run() works on this thread, so the close has been posted when it returns, although the
    // bundle's program is still waiting for "go".
    CloseWindowWorker(setup).run();
    EXPECT_EQ(closes, 1);
    WriteFile(log / "go", "");
    EXPECT_TRUE(WaitForFile(log / "ran"));
}

}  // namespace
