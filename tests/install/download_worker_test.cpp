#include "download_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "archive_download.h"
#include "faulty_disk.h"
#include "install_journal.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_recovery.h"
#include "local_service.h"
#include "old_installation.h"
#include "output_file.h"
#include "recording_events.h"
#include "sha256.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Tree = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// The branch of the system the tests run on: the other one's unpacker is not there.
const char* const kNativeBranch = fs::path::preferred_separator == '\\' ? "Windows" : "Linux";

const Strings kFullPlanArchives = {"/dl/driver.zip", "/dl/update.zip", "/dl/intermediate.zip",
                                   "/dl/files.zip"};

Strings Twice(const Strings& paths) {
    Strings twice = paths;
    twice.insert(twice.end(), paths.begin(), paths.end());
    return twice;
}

void RemoveBelow(Tree& tree, const std::string& path) {
    for (auto it = tree.begin(); it != tree.end();) {
        it = it->first == path || it->first.rfind(path + "/", 0) == 0 ? tree.erase(it)
                                                                      : std::next(it);
    }
}

// The local update service with the four archives, and a home directory whose install
// directory holds an old installation, an interrupted worker's staging directory included.
class UpdateFixture {
  public:
    UpdateFixture() {
        WriteZip(m_root / "dl" / "driver.zip", {{"CP210x_VCP_Mac/version.txt", "6.1\n"}});
        WriteZip(m_root / "dl" / "update.zip",
                 {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", "new tool"}});
        WriteZip(m_root / "dl" / "intermediate.zip", {{"intermediate/part.bin", "new part"}});
        WriteZip(m_root / "dl" / "files.zip",
                 {{"files/OTA_Device_Table", std::string(20000, 't')}});
        m_service = std::make_unique<LocalService>(LocalService::Config{
            m_root, TestCertificate("server.pem"), TestCertificate("server.key")});

        WriteOldInstallation(m_install);
        WriteFile(m_install / "tempFiles" / "partial.zip", "left by a closed window");
        m_before = ::Snapshot(m_home);
        m_before.erase("Teval/nV420Updater/tempFiles");
        m_before.erase("Teval/nV420Updater/tempFiles/partial.zip");
    }

    // The full plan's versions, with the package version that the served table gives: a
    // second copy that read the same check finds, after the first copy's install, the update
    // installed. On Windows the served tool is then an ".exe", which the versions can name.
    UpdateState SameCheckState() {
        if (fs::path::preferred_separator == '\\') {
            WriteZip(m_root / "dl" / "update.zip", {{"DemoUpgrade-3.2.exe", "new tool"}});
        }
        UpdateState s = FullPlanState();
        s.nV420PackageVersion = "tttt";
        return s;
    }

    // Versions that choose the full plan; the others adjust them. The installed ones are what
    // the old installation gives, as the worker reads them again: its table's first line is
    // too short to hold a package version, and on Windows, where the tool is an ".exe", it
    // holds no tool.
    UpdateState FullPlanState() const {
        UpdateState s;
        s.UpdateToolVersion = "3.2";
        s.current_UpdateToolVersion = fs::path::preferred_separator == '\\' ? "" : "3.1";
        s.nV420PackageVersion = "0.0.0.1";
        s.current_nV420PackageVersion = "";
        s.CP210x_VCP_DriverVersion = "6.1";
        s.current_CP210x_VCP_DriverVersion = "5.0";
        s.CP210x_VCP_DriverDirectory = "CP210x_VCP_Mac";
        s.CP210x_VCP_DriverInstaller = "Install.pkg";
        s.CP210x_VCP_DriverLink = m_service->base() + "/dl/driver.zip";
        s.UpdateToolUrl = m_service->base() + "/dl/update.zip";
        s.IntermediateUrl = m_service->base() + "/dl/intermediate.zip";
        s.nV420PackageUrl = m_service->base() + "/dl/files.zip";
        return s;
    }

    DownloadSettings Settings(const UpdateState& state, const char* sysstr = kNativeBranch) const {
        return {state, sysstr, m_install, {TestCertificate("ca.pem"), 10s}, 0ms};
    }

    // Runs a worker on its own thread, as the window does, until it reports its end.
    std::shared_ptr<RecordingEvents> Run(const UpdateState& state,
                                         const char* sysstr = kNativeBranch) {
        auto events = std::make_shared<RecordingEvents>();
        DownloadWorker::Start(Settings(state, sysstr), events);
        EXPECT_TRUE(events->WaitForEnd());
        return events;
    }

    Strings Requested() const {
        Strings targets;
        for (const ReceivedRequest& r : m_service->Requests()) {
            targets.push_back(r.target);
        }
        return targets;
    }

    // The home directory as the old installation left it, changed by `change`, with the
    // install directory's paths given relative to it.
    Tree Expected(const std::function<void(Tree&, const UpdateFixture&)>& change) const {
        Tree inInstall;
        const std::string prefix = "Teval/nV420Updater/";
        Tree rest;
        for (const auto& [path, content] : m_before) {
            if (path.rfind(prefix, 0) == 0) {
                inInstall[path.substr(prefix.size())] = content;
            } else {
                rest[path] = content;
            }
        }
        change(inInstall, *this);
        for (const auto& [path, content] : inInstall) {
            rest[prefix + path] = content;
        }
        return rest;
    }

    std::uint64_t ArchiveSize(const std::string& path) const {
        return fs::file_size(m_root / fs::path(path).relative_path());
    }

    std::string Reset(const Strings& archives) const {
        std::uint64_t total = 0;
        for (const std::string& a : archives) {
            total += ArchiveSize(a);
        }
        return std::to_string(total);
    }

    // The home directory is as the old installation left it, the staging directory aside:
    // what a network error leaves there is the next worker's to continue.
    void ExpectUnchanged() const {
        Tree now = Snapshot();
        RemoveBelow(now, "Teval/nV420Updater/tempFiles");
        EXPECT_EQ(now, Expected([](Tree&, const UpdateFixture&) {}));
    }

    // The names in the staging directory, sorted; empty when it is not there.
    Strings Staged() const {
        Strings names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_install / "tempFiles", error)) {
            names.push_back(entry.path().filename().u8string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    Tree Snapshot() const { return ::Snapshot(m_home); }
    std::string ServedArchive(const std::string& path) const {
        return ReadFile(m_root / fs::path(path).relative_path());
    }
    LocalService& service() { return *m_service; }
    const fs::path& install() const { return m_install; }
    const fs::path& root() const { return m_root; }

  private:
    TempDir m_tmp;
    fs::path m_root = m_tmp.path() / "service";
    fs::path m_home = m_tmp.path() / "home";
    fs::path m_install = m_home / "Teval" / "nV420Updater";
    std::unique_ptr<LocalService> m_service;
    Tree m_before;
};

void AddNewTool(Tree& t) {
    t["DemoUpgrade-3.2.app"] = t["DemoUpgrade-3.2.app/Contents"] =
        t["DemoUpgrade-3.2.app/Contents/MacOS"] = "<dir>";
    t["DemoUpgrade-3.2.app/Contents/MacOS/tool"] = "new tool";
}

void AddNewDriver(Tree& t) {
    t["CP210x_VCP_Mac"] = "<dir>";
    t["CP210x_VCP_Mac/version.txt"] = "6.1\n";
}

void AddNewPackages(Tree& t) {
    t["intermediate"] = t["files"] = "<dir>";
    t["intermediate/part.bin"] = "new part";
    t["files/OTA_Device_Table"] = std::string(20000, 't');
}

// The old installation after the full plan.
void FullPlanInstalled(Tree& t, const UpdateFixture& f, bool windows) {
    for (const char* gone : {"CP210x_VCP_Mac", "__MACOSX", "img", "intermediate", "files",
                             "DemoUpgrade-3.1.app", "stray.zip", "Old.exe"}) {
        RemoveBelow(t, gone);
    }
    AddNewDriver(t);
    AddNewTool(t);
    AddNewPackages(t);
    if (windows) {
        t.erase("update.zip");  // unpacked in the process, then deleted
    } else {
        t["update.zip"] = f.ServedArchive("/dl/update.zip");  // unzip leaves it
    }
}

// A point where a worker's thread stops until the test lets it go on.
class Gate {
  public:
    // The worker's thread: the first call stops there until Open.
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_passed) {
            return;
        }
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_passed = true;
    }

    bool WaitReached() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, Scaled(60s), [this] { return m_reached; });
    }

    void Open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
    bool m_passed = false;
};

// Opens the gate when the test ends, also early, so no worker is left stopped for good.
struct OpenAtEnd {
    Gate& gate;
    ~OpenAtEnd() { gate.Open(); }
};

// A window whose worker stops at its first progress, in the middle of its downloads.
class GatedEvents : public RecordingEvents {
  public:
    explicit GatedEvents(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    void SetGaugeProgress(std::uint64_t amount) override {
        if (m_gate) {
            m_gate->Pass();
        }
        RecordingEvents::SetGaugeProgress(amount);
    }

  private:
    std::shared_ptr<Gate> m_gate;
};

// The manifest of the served release, as the check verified it, with `serial`.
ReleaseManifest ServedRelease(const UpdateFixture& f, std::uint64_t serial) {
    ReleaseManifest manifest;
    manifest.serial = serial;
    for (const char* name : {"driver.zip", "update.zip", "intermediate.zip", "files.zip"}) {
        const std::string bytes = f.ServedArchive(std::string("/dl/") + name);
        manifest.archives.push_back(
            {name == std::string("driver.zip") ? "CP210x_VCP_Mac.zip" : name, bytes.size(),
             Sha256Hex(bytes), ""});
    }
    return manifest;
}

bool OnWindows() {
    return std::string(kNativeBranch) == "Windows";
}

}  // namespace

TEST(DownloadWorker, EachPlanFetchesRemovesAndUnpacksItsArchives) {
    const struct {
        const char* name;
        std::function<void(UpdateState&)> versions;
        Strings archives;
        std::function<void(Tree&, const UpdateFixture&, bool windows)> change;
    } cases[] = {
        {"full plan", [](UpdateState&) {}, kFullPlanArchives, FullPlanInstalled},
        {"package plan",
         [](UpdateState& s) { s.UpdateToolVersion = s.current_UpdateToolVersion; },
         {"/dl/intermediate.zip", "/dl/files.zip"},
         [](Tree& t, const UpdateFixture&, bool) {
             RemoveBelow(t, "intermediate");
             RemoveBelow(t, "files");
             t.erase("update.zip");
             AddNewPackages(t);
         }},
        {"driver plan",
         [](UpdateState& s) {
             s.UpdateToolVersion = s.current_UpdateToolVersion;
             s.nV420PackageVersion = s.current_nV420PackageVersion;
         },
         {"/dl/driver.zip"},
         // The old update.zip is unpacked again: unzip keeps the files it finds and the
         // archive; on Windows it goes once unpacked.
         [](Tree& t, const UpdateFixture&, bool windows) {
             AddNewDriver(t);
             if (windows) {
                 t.erase("update.zip");
             }
         }},
        {"empty plan",
         [](UpdateState& s) {
             s.UpdateToolVersion = s.current_UpdateToolVersion;
             s.nV420PackageVersion = s.current_nV420PackageVersion;
             s.CP210x_VCP_DriverVersion = s.current_CP210x_VCP_DriverVersion;
         },
         {},
         [](Tree& t, const UpdateFixture&, bool windows) {
             if (windows) {
                 t.erase("update.zip");
             }
         }},
    };
    const bool windows = std::string(kNativeBranch) == "Windows";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        UpdateState state = f.FullPlanState();
        c.versions(state);
        const auto events = f.Run(state);
        EXPECT_EQ(f.Requested(), Twice(c.archives));
        const Strings calls = c.archives.empty()
                                  ? Strings{"page 5"}
                                  : Strings{"reset " + f.Reset(c.archives),
                                            "progress " + f.Reset(c.archives), "page 5"};
        EXPECT_EQ(events->Calls(), calls);
        EXPECT_EQ(f.Snapshot(), f.Expected([&](Tree& t, const UpdateFixture& fixture) {
            c.change(t, fixture, windows);
        }));
    }
}

TEST(DownloadWorker, ZeroSizesSkipDownloadsAndRemovalsButUnpackWhatIsThere) {
    UpdateFixture f;
    for (const std::string& path : kFullPlanArchives) {
        WriteFile(f.root() / fs::path(path).relative_path(), "");
    }
    // An archive an interrupted stage copied but did not unpack.
    WriteZip(f.install() / "files.zip", {{"files/OTA_Device_Table", "interrupted table"}});
    const auto events = f.Run(f.FullPlanState());
    EXPECT_EQ(f.Requested(), kFullPlanArchives);
    EXPECT_EQ(events->Calls(), Strings{"page 5"}) << events->Cause();
    EXPECT_EQ(f.Snapshot(), f.Expected([](Tree& t, const UpdateFixture&) {
        t["files/OTA_Device_Table"] = "interrupted table";
        if (std::string(kNativeBranch) == "Windows") {
            t.erase("update.zip");  // unpacked there like every other archive, then deleted
        }
    }));
}

TEST(DownloadWorker, FailedFourthProbeDownloadsNothing) {
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"status 404", {FaultKind::Status, 404}},
        {"no Content-Length", {FaultKind::NoLength}},
        {"Content-Length not a number", {FaultKind::BadLength}},
        {"Content-Length above 2^63-1", {FaultKind::BadLength, 200, "9223372036854775808"}},
        // The three earlier probes announce a few hundred bytes.
        {"sizes summing above 2^63-1", {FaultKind::BadLength, 200, "9223372036854775807"}},
        {"connection dropped", {FaultKind::Drop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        f.service().AddFault("/dl/files.zip", c.fault);
        const auto events = f.Run(f.FullPlanState());
        EXPECT_EQ(f.Requested(), kFullPlanArchives);
        EXPECT_EQ(events->Calls(), Strings{"networkError"});
        f.ExpectUnchanged();
        // The closed window's leftover, of no archive, is gone.
        EXPECT_EQ(f.Staged(), Strings{});
    }
}

TEST(DownloadWorker, TruncatedDownloadLeavesTheInstallationAlone) {
    UpdateFixture f;
    Fault truncate{FaultKind::Truncate};
    truncate.bytes = 40;
    f.service().AddFault("/dl/intermediate.zip", truncate);
    const auto events = f.Run(f.FullPlanState());
    Strings requested = kFullPlanArchives;
    requested.insert(requested.end(), {"/dl/driver.zip", "/dl/update.zip", "/dl/intermediate.zip"});
    EXPECT_EQ(f.Requested(), requested);
    const auto written = f.ArchiveSize("/dl/driver.zip") + f.ArchiveSize("/dl/update.zip") + 40;
    EXPECT_EQ(events->Calls(), (Strings{"reset " + f.Reset(kFullPlanArchives),
                                        "progress " + std::to_string(written), "networkError"}));
    f.ExpectUnchanged();
    // Kept for the next worker, each with its record.
    EXPECT_EQ(f.Staged(),
              (Strings{"CP210x_VCP_Mac.zip", "CP210x_VCP_Mac.zip.resume", "intermediate.zip",
                       "intermediate.zip.resume", "update.zip", "update.zip.resume"}));
    EXPECT_EQ(fs::file_size(f.install() / "tempFiles" / "intermediate.zip"), 40u);
}

TEST(DownloadWorker, DriverNameThatIsNotItsOwnEntryFailsBeforeAnyRequest) {
    for (const std::string name :
         {"", ".", "..", "../..", "a/b", "a\\b", "/", "D:", "tempFiles", "lang.txt", "files",
          "intermediate", "img", "__MACOSX", "update"}) {
        for (const bool driverPlan : {false, true}) {
            SCOPED_TRACE("\"" + name + (driverPlan ? "\", driver plan" : "\", full plan"));
            UpdateFixture f;
            UpdateState state = f.FullPlanState();
            state.CP210x_VCP_DriverDirectory = name;
            if (driverPlan) {
                state.UpdateToolVersion = state.current_UpdateToolVersion;
                state.nV420PackageVersion = state.current_nV420PackageVersion;
            }
            const auto events = f.Run(state);
            EXPECT_EQ(f.Requested(), Strings{});
            EXPECT_EQ(events->Calls(), Strings{"networkError"});
            f.ExpectUnchanged();
        }
    }
}

// Every archive is checked before anything goes: a damaged last archive costs the working
// installation nothing, and the failure is a local one, which the window does not retry by
// itself.
TEST(DownloadWorker, ADamagedArchiveLeavesTheInstallationAsItWas) {
    const struct {
        const char* name;
        Damage damage;
        const char* archive;
    } cases[] = {
        {"unreadable directory", Damage::UnreadableDirectory, "/dl/files.zip"},
        {"bad checksum", Damage::BadChecksum, "/dl/files.zip"},
        {"truncated entry", Damage::TruncatedEntry, "/dl/files.zip"},
        {"bad checksum in the tool's archive", Damage::BadChecksum, "/dl/update.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        DamageZip(f.root() / fs::path(c.archive).relative_path(), c.damage);
        const auto events = f.Run(f.FullPlanState());
        EXPECT_EQ(f.Requested(), Twice(kFullPlanArchives));
        EXPECT_EQ(events->Calls(),
                  (Strings{"reset " + f.Reset(kFullPlanArchives),
                           "progress " + f.Reset(kFullPlanArchives), "localFailure"}));
        f.ExpectUnchanged();
    }
}

// A signed release whose served firmware archive is not the one signed (a bucket changed after
// publishing): refused as not the maker's before anything moves, and not fetched again. One of
// another size is refused at its probe, before a byte of it is written.
TEST(DownloadWorker, AnArchiveThatIsNotTheSignedOneIsNotTheMakers) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool downloaded;
    } cases[] = {
        {"another size",
         [](const fs::path& file) {
             WriteZip(file, {{"files/OTA_Device_Table", std::string(30000, 'u')}});
         },
         false},
        {"the same size, other bytes",
         [](const fs::path& file) {
             std::string bytes = ReadFile(file);
             bytes[bytes.size() / 2] ^= 0x20;
             WriteFile(file, bytes);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        DownloadSettings settings = f.Settings(f.FullPlanState());
        settings.manifest = ServedRelease(f, 7);
        c.change(f.root() / "dl" / "files.zip");
        auto events = std::make_shared<RecordingEvents>();
        DownloadWorker::Start(settings, events);
        ASSERT_TRUE(events->WaitForEnd());
        EXPECT_EQ(events->Kind(), LocalFault::NotFromMaker) << events->Cause();
        EXPECT_NE(events->Cause().find("files.zip"), std::string::npos) << events->Cause();
        EXPECT_EQ(f.Requested(), c.downloaded ? Twice(kFullPlanArchives) : kFullPlanArchives);
        f.ExpectUnchanged();
        EXPECT_EQ(f.Staged(), Strings{});
    }
}

// Window B checked release 1 and waits on page 3 (or has clicked UPDATE and waits for the lock)
// while window A installs release 2. Under the lock B finds the newer serial: it installs
// nothing, fetches nothing, and sends its window back to the check; serial 2 stays.
TEST(DownloadWorker, AReleaseOlderThanTheOneInstalledSinceTheCheckInstallsNothing) {
    const struct {
        const char* name;
        bool waitsForTheLock;  // else B's UPDATE comes after A's install
    } cases[] = {{"B's UPDATE after A's install", false}, {"B waiting while A installs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        const UpdateState checked = f.SameCheckState();
        const auto gate = std::make_shared<Gate>();
        const OpenAtEnd open{*gate};
        auto a = std::make_shared<GatedEvents>(c.waitsForTheLock ? gate : nullptr);
        DownloadSettings settingsA = f.Settings(checked);
        settingsA.manifest = ServedRelease(f, 2);
        DownloadWorker::Start(settingsA, a);
        auto b = std::make_shared<RecordingEvents>();
        DownloadSettings settingsB = f.Settings(checked);
        settingsB.manifest = ServedRelease(f, 1);
        if (c.waitsForTheLock) {
            ASSERT_TRUE(gate->WaitReached());
            DownloadWorker::Start(settingsB, b);
            EXPECT_TRUE(b->WaitForWaitOrEnd());
            gate->Open();
            ASSERT_TRUE(a->WaitForEnd());
        } else {
            ASSERT_TRUE(a->WaitForEnd());
            DownloadWorker::Start(settingsB, b);
        }
        ASSERT_TRUE(b->WaitForEnd());
        ASSERT_EQ(a->Calls().back(), "page 5");
        EXPECT_EQ(b->Calls().back(), "page 2");
        EXPECT_EQ(f.Requested(), Twice(kFullPlanArchives)) << "B fetched what it cannot install";
        EXPECT_EQ(f.Snapshot(), f.Expected([](Tree& t, const UpdateFixture& fixture) {
            FullPlanInstalled(t, fixture, OnWindows());
            if (OnWindows()) {
                RemoveBelow(t, "DemoUpgrade-3.2.app");
                t["DemoUpgrade-3.2.exe"] = "new tool";
            }
            t[kReleaseSerialName] = "2\n";
            if (!OnWindows()) {
                t[kToolDigestName] = Sha256Hex(fixture.ServedArchive("/dl/update.zip")) + "\n";
            }
        }));
    }
}

// Written as streams, with data descriptors, as `zip -r - files | cat > files.zip` does: the
// check and the unpacking both take them.
TEST(DownloadWorker, StreamedArchivesPassTheCheckAndAreInstalled) {
    UpdateFixture f;
    WriteStreamedZip(f.root() / "dl" / "intermediate.zip", {{"intermediate/part.bin", "new part"}});
    WriteStreamedZip(f.root() / "dl" / "files.zip",
                     {{"files/OTA_Device_Table", std::string(20000, 't')}});
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    const auto events = f.Run(state);
    const Strings calls = events->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "page 5");
    EXPECT_EQ(ReadFile(f.install() / "intermediate" / "part.bin"), "new part");
    EXPECT_EQ(ReadFile(f.install() / "files" / "OTA_Device_Table"), std::string(20000, 't'));
}

// Once the old installation has been moved aside, a copy that fails puts it back, and the
// window hears of a local failure, not of the network.
TEST(DownloadWorker, CopyThatFailsAfterTheRemovalRestoresTheInstallation) {
    UpdateFixture f;
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    FaultyDisk disk;
    disk.FailWhen([](const std::string& call, const fs::path& path) {
        return call == "Rename" && path.filename() == "files.zip";
    });
    DownloadSettings settings = f.Settings(state);
    settings.disk = &disk;
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(settings, events);
    ASSERT_TRUE(events->WaitForEnd());
    const Strings archives = {"/dl/intermediate.zip", "/dl/files.zip"};
    EXPECT_EQ(events->Calls(), (Strings{"reset " + f.Reset(archives),
                                        "progress " + f.Reset(archives), "localFailure"}));
    EXPECT_NE(events->Cause().find("files.zip"), std::string::npos) << events->Cause();
    EXPECT_EQ(events->Kind(), LocalFault::InstallFailed);
    f.ExpectUnchanged();
    EXPECT_FALSE(fs::exists(f.install() / "tempFiles"));
}

// When putting the old installation back fails as well, the window hears that it did, not that
// the installation is unchanged; the journal stays, and the next recovery brings it back.
TEST(DownloadWorker, ARollbackThatFailsIsReportedAndTheNextRecoveryUndoesIt) {
    UpdateFixture f;
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    FaultyDisk disk;
    disk.FailWhen([&f](const std::string& call, const fs::path& path) {
        return call == "Rename" &&
               (path.filename() == "files.zip" || path == f.install() / "tempBackup" / "files");
    });
    DownloadSettings settings = f.Settings(state);
    settings.disk = &disk;
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(settings, events);
    ASSERT_TRUE(events->WaitForEnd());
    ASSERT_EQ(events->Calls().back(), "localFailure");
    EXPECT_EQ(events->Kind(), LocalFault::RollbackFailed) << events->Cause();
    EXPECT_NE(events->Cause().find("files.zip"), std::string::npos) << events->Cause();
    EXPECT_NE(events->Cause().find("tempBackup"), std::string::npos) << events->Cause();
    EXPECT_TRUE(fs::exists(f.install() / "tempBackup" / "files" / "OTA_Device_Table"));
    EXPECT_EQ(RecoverInstall(SystemDisk(), f.install()), Recovery::RolledBack);
    f.ExpectUnchanged();
}

// An install that a stopped copy left, which the worker cannot undo before it reads what is
// installed: the window hears that the rollback failed, never that the installation is
// unchanged or whole, nothing is fetched, and the journal stays for the next try.
TEST(DownloadWorker, AnInterruptedInstallThatCannotBeUndoneIsAFailedRollback) {
    const struct {
        const char* name;
        bool filesLost;  // else the disk refuses to move "files" back
    } cases[] = {{"an entry that cannot be moved back", false},
                 {"an entry neither in the backup nor back in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        InstallJournal journal;
        journal.moved = {"img", "files"};
        journal.created = {"files.zip"};
        WriteFile(f.install() / kJournalName, FormatJournal(journal));
        fs::create_directories(f.install() / kBackupName);
        fs::rename(f.install() / "img", f.install() / kBackupName / "img");
        if (c.filesLost) {
            fs::remove_all(f.install() / "files");
        } else {
            fs::rename(f.install() / "files", f.install() / kBackupName / "files");
        }
        FaultyDisk disk;
        disk.FailWhen([&](const std::string& call, const fs::path& path) {
            return !c.filesLost && call == "Rename" && path == f.install() / kBackupName / "files";
        });
        DownloadSettings settings = f.Settings(f.FullPlanState());
        settings.disk = &disk;
        auto events = std::make_shared<RecordingEvents>();
        DownloadWorker::Start(settings, events);
        ASSERT_TRUE(events->WaitForEnd());
        EXPECT_EQ(events->Calls(), Strings{"localFailure"});
        EXPECT_EQ(events->Kind(), LocalFault::RollbackFailed) << events->Cause();
        EXPECT_NE(events->Cause().find("files"), std::string::npos) << events->Cause();
        EXPECT_EQ(events->WholeReports(), 0u);
        EXPECT_TRUE(f.Requested().empty());
        EXPECT_TRUE(fs::exists(f.install() / kJournalName));
    }
}

// A second copy of the program started while the first is downloading or installing into the
// same directory: it waits for the lock before it touches the staging directory, then finds
// the update installed and installs nothing over it. Never page 5 over an emptied
// installation.
TEST(DownloadWorker, TwoWorkersOnOneDirectoryLeaveTheNewInstallationWhole) {
    const struct {
        const char* name;
        bool inDownload;  // else in the install stage, at its first move into the backup
    } cases[] = {{"while the first downloads", true}, {"while the first installs", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        const auto gate = std::make_shared<Gate>();
        const OpenAtEnd open{*gate};
        auto first = std::make_shared<GatedEvents>(c.inDownload ? gate : nullptr);
        FaultyDisk disk;
        if (!c.inDownload) {
            disk.FailWhen([gate](const std::string& call, const fs::path&) {
                if (call == "Rename") {
                    gate->Pass();
                }
                return false;
            });
        }
        const UpdateState checked = f.SameCheckState();
        DownloadSettings settings = f.Settings(checked);
        settings.disk = &disk;
        DownloadWorker::Start(settings, first);
        ASSERT_TRUE(gate->WaitReached());
        // Chosen from the same check as the first: the full plan. Under the lock it finds that
        // plan empty, and changes nothing: unpacking the tool that unzip left again would put
        // the bundle just installed into a backup.
        auto second = std::make_shared<RecordingEvents>();
        FaultyDisk secondDisk;
        auto secondChanges = std::make_shared<std::atomic<int>>(0);
        secondDisk.FailWhen([secondChanges](const std::string& call, const fs::path&) {
            *secondChanges += call == "Create" || call == "Rename" || call == "Replace";
            return false;
        });
        DownloadSettings secondSettings = f.Settings(checked);
        secondSettings.disk = &secondDisk;
        DownloadWorker::Start(secondSettings, second);
        EXPECT_TRUE(second->WaitForWaitOrEnd());
        gate->Open();
        ASSERT_TRUE(first->WaitForEnd());
        ASSERT_TRUE(second->WaitForEnd());
        EXPECT_EQ(first->Calls().back(), "page 5");
        EXPECT_EQ(second->Calls(), (Strings{"waiting for another copy", "lock taken", "page 5"}));
        EXPECT_EQ(*secondChanges, 0) << "the second copy ran a stage";
        EXPECT_EQ(f.Requested(), Twice(kFullPlanArchives))
            << "the second copy fetched again what the first installed";
        EXPECT_EQ(f.Snapshot(), f.Expected([](Tree& t, const UpdateFixture& fixture) {
            FullPlanInstalled(t, fixture, OnWindows());
            if (OnWindows()) {
                RemoveBelow(t, "DemoUpgrade-3.2.app");
                t["DemoUpgrade-3.2.exe"] = "new tool";
            }
        }));
    }
}

// The first copy stops for good just before its commit, its new tool already unpacked (its disk
// fails from there on, as a killed program's would), while a second copy of the same run waits
// for the lock. The second undoes the first's install before it reads what is installed, so it
// does not take the half-made installation for the update, and installs the update whole.
TEST(DownloadWorker, ACopyStoppedMidInstallIsUndoneBeforeTheNextInstall) {
    UpdateFixture f;
    const auto gate = std::make_shared<Gate>();
    const OpenAtEnd open{*gate};
    auto first = std::make_shared<GatedEvents>(gate);
    FaultyDisk stopped;
    stopped.FailWhen(
        [journals = 0, stop = false](const std::string& call, const fs::path& path) mutable {
            // The journal's second write, the one that says "committed", begins.
            if (call == "Create" && path.filename() == kNextJournalName && ++journals == 2) {
                stop = true;
            }
            return stop;
        });
    DownloadSettings settings = f.Settings(f.FullPlanState());
    settings.disk = &stopped;
    DownloadWorker::Start(settings, first);
    ASSERT_TRUE(gate->WaitReached());
    auto second = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(f.Settings(f.FullPlanState()), second);
    EXPECT_TRUE(second->WaitForWaitOrEnd());
    gate->Open();
    ASSERT_TRUE(first->WaitForEnd());
    ASSERT_TRUE(second->WaitForEnd());
    EXPECT_EQ(first->Calls().back(), "localFailure");
    EXPECT_EQ(first->Kind(), LocalFault::RollbackFailed) << first->Cause();
    const Strings calls = second->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "page 5") << second->Cause();
    EXPECT_EQ(f.Requested(), Twice(Twice(kFullPlanArchives)));
    EXPECT_EQ(f.Snapshot(), f.Expected([](Tree& t, const UpdateFixture& fixture) {
        FullPlanInstalled(t, fixture, OnWindows());
    }));
}

// While another holder has the lock the worker waits without a time limit and touches nothing,
// not even the staging directory, which is the holder's; once the window is gone it ends
// without a word.
TEST(DownloadWorker, WaitsForTheLockUntilTheWindowIsGone) {
    UpdateFixture f;
    std::unique_ptr<InstallLock> held = InstallLock::TryTake(f.install());
    ASSERT_TRUE(held);
    auto events = std::make_shared<RecordingEvents>();
    std::weak_ptr<DownloadWorker> worker =
        DownloadWorker::Start(f.Settings(f.FullPlanState()), events);
    ASSERT_TRUE(events->WaitForWaitOrEnd());
    EXPECT_EQ(events->Calls(), Strings{"waiting for another copy"});
    events->Abandon();
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (!worker.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(worker.expired());
    EXPECT_EQ(events->Calls(), Strings{"waiting for another copy"});
    EXPECT_EQ(f.Requested(), Strings{});
    // On Windows the lock is a file that nobody else may read while it is held.
    held.reset();
    EXPECT_EQ(f.Snapshot(), f.Expected([](Tree& t, const UpdateFixture&) {
        t["tempFiles"] = "<dir>";
        t["tempFiles/partial.zip"] = "left by a closed window";
    }));
}

// The program's own removal of a committed install's backup holds the lock for a moment after
// the start; the worker waits for it without saying that another copy is at work.
TEST(DownloadWorker, ThisProgramsOwnCleanupIsNoOtherCopy) {
    UpdateFixture f;
    std::unique_ptr<InstallLock> cleanup = InstallLock::TryTake(f.install());
    ASSERT_TRUE(cleanup);
    cleanup->MarkAsOwnCleanup();
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    state.nV420PackageVersion = state.current_nV420PackageVersion;
    state.CP210x_VCP_DriverVersion = state.current_CP210x_VCP_DriverVersion;
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(f.Settings(state), events);
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (events->Polls() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_NE(events->Polls(), 0u);
    cleanup.reset();
    ASSERT_TRUE(events->WaitForEnd());
    EXPECT_EQ(events->Calls(), Strings{"page 5"});
}

// On Windows the lock is the file "tempLock"; a folder of that name answers every open with
// ACCESS_DENIED, as a folder this user may not write in does. That is this computer's fault,
// named, not another copy to wait for.
TEST(DownloadWorker, AFolderInTheLockFilesPlaceIsALocalFaultNamingIt) {
    if (!OnWindows()) {
        GTEST_SKIP() << "the install lock is a file only on Windows";
    }
    UpdateFixture f;
    fs::create_directories(f.install() / kLockName);
    const auto events = f.Run(f.FullPlanState());
    EXPECT_EQ(events->Calls(), Strings{"localFailure"});
    EXPECT_EQ(events->Kind(), LocalFault::FolderNotWritable);
    EXPECT_NE(events->Cause().find(kLockName), std::string::npos) << events->Cause();
    EXPECT_EQ(f.Requested(), Strings{});
    EXPECT_TRUE(fs::exists(f.install() / "tempFiles" / "partial.zip"));
}

// A journal that no install of ours wrote is never acted on: the window hears which journal
// stopped the install, and the directory stays as it is.
TEST(DownloadWorker, AJournalItCannotTrustStopsTheInstallAndIsNamed) {
    UpdateFixture f;
    const fs::path journal = f.install() / "tempJournal";
    WriteFile(journal, "install journal 1\nstate installing\ncreated ../user-data.txt\nend\n");
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(f.Settings(state), events);
    ASSERT_TRUE(events->WaitForEnd());
    ASSERT_EQ(events->Calls().back(), "localFailure");
    EXPECT_EQ(events->Kind(), LocalFault::JournalUntrusted) << events->Cause();
    EXPECT_NE(events->Cause().find(journal.u8string()), std::string::npos) << events->Cause();
    EXPECT_TRUE(fs::exists(journal));
    fs::remove(journal);
    f.ExpectUnchanged();
}

// The probe announces 10 bytes; the download then sends the whole archive without a length of
// its own, which a server that never stops would do as well.
TEST(DownloadWorker, DownloadLongerThanItsProbeAnnouncedFails) {
    UpdateFixture f;
    Fault probe{FaultKind::BadLength, 200, "10"};
    probe.times = 1;
    Fault download{FaultKind::NoLength};
    download.times = 1;
    f.service().AddFault("/dl/files.zip", probe);
    f.service().AddFault("/dl/files.zip", download);
    UpdateState state = f.FullPlanState();
    state.UpdateToolVersion = state.current_UpdateToolVersion;
    const auto events = f.Run(state);
    const Strings calls = events->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "networkError");
    f.ExpectUnchanged();
}

TEST(DownloadWorker, AnInstallDirectoryThatCannotBeMadeIsALocalFailure) {
    TempDir tmp;
    WriteFile(tmp.path() / "home", "a file where the home directory should be");
    auto events = std::make_shared<RecordingEvents>();
    const DownloadSettings settings{
        {}, "Linux", tmp.path() / "home" / "Teval" / "nV420Updater", {}, 0ms};
    DownloadWorker::Start(settings, events);
    ASSERT_TRUE(events->WaitForEnd());
    EXPECT_EQ(events->Calls(), Strings{"localFailure"});
}

// The real disk, with one folder of the install directory standing for a junction, as Wine
// cannot make one: the disk reports it as a link and removes it as one, which leaves the folder
// it leads to whole (its files move to `target`, outside the install directory, where they
// stood all along). What std::filesystem does to the folder goes past the disk, as under mingw,
// where a junction reads as the folder it leads to; a call of the disk's through the link is
// recorded.
class JunctionDisk : public InstallDisk {
  public:
    JunctionDisk(fs::path link, fs::path target)
        : m_link(std::move(link)), m_target(std::move(target)) {}

    Strings followed;  // the disk's calls that went through the link

    fs::file_type Type(const fs::path& path) override {
        if (Standing() && path == m_link) {
            return fs::file_type::symlink;
        }
        Through(path);
        return SystemDisk().Type(path);
    }
    std::vector<std::string> List(const fs::path& dir) override {
        Through(dir);
        return SystemDisk().List(dir);
    }
    void CreateDirectory(const fs::path& dir) override {
        if (Standing() && dir == m_link) {
            throw DiskError("cannot create " + dir.u8string() + ": a link stands there");
        }
        Through(dir);
        SystemDisk().CreateDirectory(dir);
    }
    void Rename(const fs::path& from, const fs::path& to) override {
        Through(from);
        Through(to);
        SystemDisk().Rename(from, to);
    }
    void RemoveAll(const fs::path& path) override {
        if (Standing() && path == m_link) {
            fs::rename(m_link, m_target);
            m_removed = true;
            return;
        }
        Through(path);
        SystemDisk().RemoveAll(path);
    }
    std::unique_ptr<DiskFile> Create(const fs::path& file) override {
        Through(file);
        return SystemDisk().Create(file);
    }
    void Replace(const fs::path& from, const fs::path& to) override {
        Through(from);
        Through(to);
        SystemDisk().Replace(from, to);
    }
    void SyncDirectory(const fs::path& dir) override {
        Through(dir);
        SystemDisk().SyncDirectory(dir);
    }
    void MakeDurable(const fs::path& dir, const std::vector<std::string>& written) override {
        SystemDisk().MakeDurable(dir, written);
    }
    std::uint64_t Available(const fs::path& dir) override { return SystemDisk().Available(dir); }

  private:
    bool Standing() const { return !m_removed; }
    void Through(const fs::path& path) {
        const auto [end, rest] =
            std::mismatch(m_link.begin(), m_link.end(), path.begin(), path.end());
        if (Standing() && end == m_link.end() && path != m_link) {
            followed.push_back(path.u8string());
        }
    }

    fs::path m_link;
    fs::path m_target;
    bool m_removed = false;
};

TEST(DownloadWorker, AJunctionAtTheStagingDirectoryIsRemovedAsALinkAndWhatItLeadsToStays) {
    UpdateFixture f;
    const fs::path staging = f.install() / "tempFiles";
    fs::remove_all(staging);
    const Tree someoneElses = {{"report.docx", "a user's file"}, {"notes/plan.txt", "keep me"}};
    for (const auto& [name, content] : someoneElses) {
        WriteFile(staging / fs::u8path(name), content);
    }
    const fs::path target = f.root().parent_path() / "Documents";
    JunctionDisk disk(staging, target);
    DownloadSettings settings = f.Settings(f.FullPlanState());
    settings.disk = &disk;
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start(settings, events);
    ASSERT_TRUE(events->WaitForEnd());

    ASSERT_TRUE(fs::is_directory(target)) << "the folder the junction led to is gone";
    Tree kept = Snapshot(target);
    kept.erase("notes");
    EXPECT_EQ(kept, someoneElses);
    EXPECT_EQ(disk.followed, Strings{}) << "staged through the junction";
    const Strings calls = events->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "page 5");
    EXPECT_FALSE(fs::exists(staging));
}

// Removing or making folders past the disk would follow a junction under mingw, where lstat is
// stat: nothing that changes the install directory may call them.
TEST(InstallSources, NothingThatChangesTheInstallDirectoryGoesPastTheDisk) {
    const fs::path root = fs::u8path(UPDATER_SOURCE_DIR);
    std::size_t read = 0;
    for (const char* area : {"install", "app", "ui", "launch"}) {
        for (const auto& entry : fs::directory_iterator(root / area)) {
            const std::string ext = entry.path().extension().u8string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            const std::string text = ReadFile(entry.path());
            ++read;
            for (const char* call : {"remove_all", "create_directories"}) {
                EXPECT_EQ(text.find(call), std::string::npos)
                    << entry.path().u8string() << " calls " << call;
            }
        }
    }
    EXPECT_GT(read, 20u) << "the sources are not where the test looks";
}

// A window whose every report fails, as a post that cannot allocate would.
class ThrowingEvents : public RecordingEvents {
  public:
    void ResetGaugeProgress(std::uint64_t range) override {
        RecordingEvents::ResetGaugeProgress(range);
        throw std::runtime_error("cannot post");
    }
    void NetworkError() override {
        RecordingEvents::NetworkError();
        throw std::runtime_error("cannot post");
    }
    void ShowReadyPage() override {
        RecordingEvents::ShowReadyPage();
        throw std::runtime_error("cannot post");
    }
};

TEST(DownloadWorker, AReportThatThrowsEndsTheThreadQuietly) {
    const struct {
        const char* name;
        std::function<void(UpdateState&, UpdateFixture&)> change;
        std::function<Strings(const UpdateFixture&)> calls;
    } cases[] = {
        {"the ready page",
         [](UpdateState& s, UpdateFixture&) {
             s.UpdateToolVersion = s.current_UpdateToolVersion;
             s.nV420PackageVersion = s.current_nV420PackageVersion;
             s.CP210x_VCP_DriverVersion = s.current_CP210x_VCP_DriverVersion;
         },
         [](const UpdateFixture&) {
             return Strings{"page 5", "networkError"};
         }},
        {"the gauge reset", [](UpdateState&, UpdateFixture&) {},
         [](const UpdateFixture& f) {
             return Strings{"reset " + f.Reset(kFullPlanArchives), "networkError"};
         }},
        {"the network error",
         [](UpdateState&, UpdateFixture& f) {
             f.service().AddFault("/dl/files.zip", {FaultKind::Status, 404});
         },
         [](const UpdateFixture&) { return Strings{"networkError"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        UpdateState state = f.FullPlanState();
        c.change(state, f);
        const auto events = std::make_shared<ThrowingEvents>();
        // Thrown out of the thread's body, the exception would end the test program.
        std::weak_ptr<DownloadWorker> worker = DownloadWorker::Start(f.Settings(state), events);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!worker.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(worker.expired());
        EXPECT_EQ(events->Calls(), c.calls(f));
        // With nothing to download, the stage still unpacks what lies at the top: on Windows
        // that deletes the old "update.zip".
        const bool unpacked =
            std::string(c.name) == "the ready page" && std::string(kNativeBranch) == "Windows";
        // What a network error leaves in the staging directory is the next worker's.
        Tree now = f.Snapshot();
        RemoveBelow(now, "Teval/nV420Updater/tempFiles");
        EXPECT_EQ(now, f.Expected([unpacked](Tree& t, const UpdateFixture&) {
            if (unpacked) {
                t.erase("update.zip");
            }
        }));
    }
}

TEST(ParseContentLength, AcceptsPlainDecimalDigitsOnly) {
    const struct {
        const char* value;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"0", 0},
        {"8192", 8192},
        {"007", 7},
        // The gauge's range is a signed 64-bit number.
        {"9223372036854775807", 9223372036854775807u},
        {"09223372036854775807", 9223372036854775807u},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"5 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12,34", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseContentLength(c.value), c.length) << '"' << c.value << '"';
    }
}

// The worker tells a failure on this computer from the network's: a file error throws, a failed
// request is an attempt that broke.
TEST(DownloadAttempt, TellsAFileThatCannotBeWrittenFromAFailedRequest) {
    UpdateFixture f;
    const fs::path directory = f.root() / "a directory";
    fs::create_directories(directory);
    const HttpsOptions https{TestCertificate("ca.pem"), 10s};
    const std::string archive = f.service().base() + "/dl/files.zip";
    const auto attempt = [&](const std::string& url, const fs::path& file) {
        ArchiveTransfer t;
        t.url = url;
        t.file = file;
        t.announced = f.ArchiveSize("/dl/files.zip");
        return DownloadAttempt(
            t, https, [](const std::optional<ResumeRecord>&) {}, [] {}, [](std::size_t) {});
    };
    EXPECT_THROW(attempt(archive, directory), DiskError);
    EXPECT_EQ(attempt(f.service().base() + "/dl/missing.zip", f.root() / "x.zip").end,
              AttemptResult::End::Broken);
    EXPECT_EQ(attempt(archive, f.root() / "x.zip").end, AttemptResult::End::Complete);
    EXPECT_EQ(ReadFile(f.root() / "x.zip"), f.ServedArchive("/dl/files.zip"));
}
