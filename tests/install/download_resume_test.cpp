// The download worker continues what an earlier attempt or worker fetched, against the local
// update service and its faults: a partial kept only as its record allows, the rest asked for
// with Range and If-Range, every answer that does not fit starting the archive again, and the
// whole-file check judging what was put together.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "archive_download.h"
#include "download_worker.h"
#include "install_names.h"
#include "local_service.h"
#include "noise.h"
#include "old_installation.h"
#include "recording_events.h"
#include "resume_record.h"
#include "resume_wait.h"
#include "sha256.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Strings = std::vector<std::string>;

constexpr std::size_t kMiB = 1 << 20;
const char* const kNativeBranch = fs::path::preferred_separator == '\\' ? "Windows" : "Linux";

// A probe that passes untouched, so that the faults after it meet the download.
Fault Untouched() {
    Fault f{FaultKind::StallHeaders};
    f.times = 1;
    return f;
}

Fault Once(Fault f) {
    f.times = 1;
    return f;
}

Fault CutAfter(std::size_t bytes, int times) {
    Fault f{FaultKind::Truncate};
    f.bytes = bytes;
    f.times = times;
    return f;
}

// A disk that tells the staging directory's free space as the test says.
class RoomDisk : public InstallDisk {
  public:
    explicit RoomDisk(std::uint64_t staging) : m_staging(staging) {}
    fs::file_type Type(const fs::path& p) override { return SystemDisk().Type(p); }
    std::vector<std::string> List(const fs::path& d) override { return SystemDisk().List(d); }
    void CreateDirectory(const fs::path& d) override { SystemDisk().CreateDirectory(d); }
    void Rename(const fs::path& a, const fs::path& b) override { SystemDisk().Rename(a, b); }
    void Replace(const fs::path& a, const fs::path& b) override { SystemDisk().Replace(a, b); }
    void RemoveAll(const fs::path& p) override { SystemDisk().RemoveAll(p); }
    std::unique_ptr<DiskFile> Create(const fs::path& f) override { return SystemDisk().Create(f); }
    void SyncDirectory(const fs::path& d) override { SystemDisk().SyncDirectory(d); }
    void MakeDurable(const fs::path& d) override { SystemDisk().MakeDurable(d); }
    std::uint64_t Available(const fs::path& dir) override {
        return dir.filename() == kStagingName ? m_staging : SystemDisk().Available(dir);
    }

  private:
    std::uint64_t m_staging;
};

// The package plan's two archives, the firmware one large enough to be cut more than once,
// and an install directory with an old installation.
class ResumeFixture {
  public:
    explicit ResumeFixture(std::size_t firmwareBytes = 3 * kMiB) {
        WriteZip(m_root / "dl" / "intermediate.zip", {{"intermediate/part.bin", "new part"}});
        m_table = Noise(firmwareBytes, 1);
        WriteZip(m_root / "dl" / "files.zip", {{"files/OTA_Device_Table", m_table}});
        m_service = std::make_unique<LocalService>(LocalService::Config{
            m_root, TestCertificate("server.pem"), TestCertificate("server.key")});
        WriteOldInstallation(m_install);
    }

    UpdateState State() const {
        UpdateState s;
        // What the old installation gives, so the package plan is chosen.
        s.UpdateToolVersion = fs::path::preferred_separator == '\\' ? "" : "3.1";
        s.nV420PackageVersion = "0.0.0.1";
        s.IntermediateUrl = m_service->base() + "/dl/intermediate.zip";
        s.nV420PackageUrl = Firmware();
        return s;
    }

    std::string Firmware() const { return m_service->base() + "/dl/files.zip"; }

    DownloadSettings Settings() {
        DownloadSettings settings{
            State(), kNativeBranch, m_install, {TestCertificate("ca.pem"), 10s}, 0ms};
        settings.resumeWait = [this](std::chrono::milliseconds wait) {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(wait);
            return m_waitsPass;
        };
        return settings;
    }

    std::shared_ptr<RecordingEvents> Run(DownloadSettings settings) {
        auto events = std::make_shared<RecordingEvents>();
        DownloadWorker::Start(std::move(settings), events);
        EXPECT_TRUE(events->WaitForEnd());
        return events;
    }
    std::shared_ptr<RecordingEvents> Run() { return Run(Settings()); }

    // Leaves what a worker whose firmware download broke after `bytes` leaves: the partial
    // and its record, after the network-error route.
    void LeavePartial(std::size_t bytes) {
        m_service->AddFault("/dl/files.zip", Untouched());
        m_service->AddFault("/dl/files.zip", CutAfter(bytes, 1));
        const auto events = Run();
        ASSERT_EQ(events->Calls().back(), "networkError");
        ASSERT_EQ(fs::file_size(Partial()), bytes);
        ASSERT_TRUE(fs::is_regular_file(Record()));
        m_firstRequests = m_service->Requests().size();
    }

    // The heads of the firmware's downloads since LeavePartial, probes left out.
    Strings FirmwareGets() const {
        Strings heads;
        const auto requests = m_service->Requests();
        bool probe = true;
        for (std::size_t i = m_firstRequests; i < requests.size(); ++i) {
            if (requests[i].target != "/dl/files.zip") {
                continue;
            }
            if (!probe) {
                heads.push_back(requests[i].head);
            }
            probe = false;
        }
        return heads;
    }

    std::string Total() const {
        return std::to_string(ArchiveSize("intermediate.zip") + ArchiveSize("files.zip"));
    }
    std::uint64_t ArchiveSize(const std::string& name) const {
        return fs::file_size(m_root / "dl" / name);
    }
    std::string Served(const std::string& name) const { return ReadFile(m_root / "dl" / name); }
    // The release manifest of the archives as served now.
    ReleaseManifest Signed() const {
        ReleaseManifest manifest;
        manifest.serial = 3;
        for (const char* name : {"files.zip", "intermediate.zip"}) {
            manifest.archives.push_back({name, ArchiveSize(name), Sha256Hex(Served(name)), ""});
        }
        return manifest;
    }
    void ServeOtherTable() {
        m_table = Noise(m_table.size(), 2);
        WriteZip(m_root / "dl" / "files.zip", {{"files/OTA_Device_Table", m_table}});
    }

    fs::path Staging() const { return m_install / kStagingName; }
    fs::path Partial() const { return Staging() / "files.zip"; }
    fs::path Record() const { return Staging() / "files.zip.resume"; }
    // The firmware table the installation holds now.
    std::string InstalledTable() const {
        return ReadFile(m_install / "files" / "OTA_Device_Table");
    }
    const std::string& Table() const { return m_table; }
    std::vector<std::chrono::milliseconds> Waits() {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    void FailWaits() { m_waitsPass = false; }
    LocalService& service() { return *m_service; }
    const fs::path& install() const { return m_install; }
    const fs::path& tmp() const { return m_tmp.path(); }

  private:
    TempDir m_tmp;
    fs::path m_root = m_tmp.path() / "service";
    fs::path m_install = m_tmp.path() / "home" / "Teval" / "nV420Updater";
    std::unique_ptr<LocalService> m_service;
    std::string m_table;
    std::size_t m_firstRequests = 0;
    std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_waits;
    bool m_waitsPass = true;
};

bool Has(const std::string& head, const std::string& line) {
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

bool AsksForARange(const std::string& head) {
    return head.find("\r\nRange:") != std::string::npos;
}

// No record, nor anything else of the staging directory, reaches the installation.
void ExpectNoRecordInstalled(const fs::path& install) {
    for (const auto& entry : fs::recursive_directory_iterator(install)) {
        EXPECT_EQ(entry.path().u8string().find(kResumeRecordSuffix), std::string::npos)
            << entry.path().u8string();
    }
}

}  // namespace

// What the next worker does with the partial an earlier one left, by how the server answers
// its request for the rest.
TEST(DownloadResume, TheNextWorkerContinuesOrStartsAgainByTheAnswer) {
    constexpr std::size_t kHeld = 700 * 1024;
    const struct {
        const char* name;
        std::function<void(ResumeFixture&)> change;
        bool appended;  // the rest, asked for once, was put after the partial
    } cases[] = {
        {"206 that fits", [](ResumeFixture&) {}, true},
        {"200 that ignores the range",
         [](ResumeFixture& f) { f.service().AddFault("/dl/files.zip", {FaultKind::IgnoreRange}); },
         false},
        {"416",
         [](ResumeFixture& f) {
             f.service().AddFault("/dl/files.zip", {FaultKind::Unsatisfiable});
         },
         false},
        {"206 starting one byte later",
         [](ResumeFixture& f) {
             f.service().AddFault("/dl/files.zip", Once({FaultKind::WrongRange}));
         },
         false},
        {"206 of another total",
         [](ResumeFixture& f) {
             const auto size = f.ArchiveSize("files.zip");
             f.service().AddFault("/dl/files.zip", Once({FaultKind::WrongRange, 200,
                                                         "bytes " + std::to_string(kHeld) + "-" +
                                                             std::to_string(size) + "/" +
                                                             std::to_string(size + 1)}));
         },
         false},
        {"206 that is no range",
         [](ResumeFixture& f) {
             f.service().AddFault("/dl/files.zip", Once({FaultKind::WrongRange, 200, "bytes */1"}));
         },
         false},
        {"206 under another ETag",
         [](ResumeFixture& f) {
             f.service().AddFault("/dl/files.zip", Once({FaultKind::OtherValidator}));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        f.LeavePartial(kHeld);
        const std::string validator = ParseResumeRecord(ReadFile(f.Record()))->validator;
        f.service().AddFault("/dl/files.zip", Untouched());
        c.change(f);
        const auto events = f.Run();

        const Strings gets = f.FirmwareGets();
        ASSERT_FALSE(gets.empty());
        EXPECT_TRUE(Has(gets[0], "Range: bytes=" + std::to_string(kHeld) + "-")) << gets[0];
        EXPECT_TRUE(Has(gets[0], "If-Range: " + validator)) << gets[0];
        // Started again, the gauge goes back to the other archive's bytes before any byte of
        // the answer that did not fit counts, and a request for the whole follows unless the
        // answer was the whole.
        const bool whole = std::string(c.name).rfind("200", 0) == 0;
        EXPECT_EQ(gets.size(), c.appended || whole ? 1u : 2u);
        if (gets.size() == 2) {
            EXPECT_FALSE(AsksForARange(gets[1])) << gets[1];
        }
        const std::string total = f.Total();
        const std::string held = std::to_string(f.ArchiveSize("intermediate.zip") + kHeld);
        const Strings calls = c.appended ? Strings{"reset " + total, "progress " + total, "page 5"}
                                         : Strings{"reset " + total, "progress " + held,
                                                   "reset " + total, "progress " + total, "page 5"};
        EXPECT_EQ(events->Calls(), calls);
        EXPECT_EQ(events->Calls().back(), "page 5");
        EXPECT_EQ(f.InstalledTable(), f.Table());
        ExpectNoRecordInstalled(f.install());
    }
}

// A record is data from the disk: anything but what this program writes for this archive
// keeps nothing, and the archive is fetched whole.
TEST(DownloadResume, APartialWhoseRecordDoesNotHoldIsFetchedWhole) {
    constexpr std::size_t kHeld = 500 * 1024;
    const auto rewrite = [](const std::function<void(std::string&)>& change) {
        return [change](ResumeFixture& f) {
            std::string text = ReadFile(f.Record());
            change(text);
            WriteFile(f.Record(), text);
        };
    };
    const auto replaceLine = [](std::string& text, const std::string& key,
                                const std::string& value) {
        const std::size_t at = text.find("\n" + key + " ") + 1;
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, key + " " + value);
    };
    const struct {
        const char* name;
        std::function<void(ResumeFixture&)> change;
    } cases[] = {
        {"another address", rewrite([&](std::string& t) {
             replaceLine(t, "address", "https://localhost:1/dl/files.zip");
         })},
        {"another length", rewrite([&](std::string& t) { replaceLine(t, "length", "999999999"); })},
        {"a length with a leading zero", rewrite([&](std::string& t) {
             const std::size_t at = t.find("\nlength ") + 8;
             t.insert(at, "0");
         })},
        {"a weak validator",
         rewrite([&](std::string& t) { replaceLine(t, "validator", "W/\"x\""); })},
        {"no validator", rewrite([&](std::string& t) { replaceLine(t, "validator", ""); })},
        {"a line cut short", rewrite([](std::string& t) { t.pop_back(); })},
        {"a line more", rewrite([](std::string& t) { t += "size 1\n"; })},
        {"longer than 4 KiB", rewrite([](std::string& t) { t += std::string(4096, '#'); })},
        {"a folder",
         [](ResumeFixture& f) {
             fs::remove(f.Record());
             fs::create_directory(f.Record());
         }},
        {"missing", [](ResumeFixture& f) { fs::remove(f.Record()); }},
        {"a partial longer than the archive",
         [](ResumeFixture& f) {
             WriteFile(f.Partial(), std::string(f.ArchiveSize("files.zip") + 1, 'x'));
         }},
        {"a partial that is a folder",
         [](ResumeFixture& f) {
             fs::remove(f.Partial());
             fs::create_directory(f.Partial());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        f.LeavePartial(kHeld);
        c.change(f);
        const auto events = f.Run();
        const Strings gets = f.FirmwareGets();
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_FALSE(AsksForARange(gets[0])) << gets[0];
        EXPECT_EQ(events->Calls(),
                  (Strings{"reset " + f.Total(), "progress " + f.Total(), "page 5"}));
        EXPECT_EQ(f.InstalledTable(), f.Table());
        ExpectNoRecordInstalled(f.install());
    }
}

#ifndef _WIN32
// A link in the record's place is never followed, even to a record that would hold.
TEST(DownloadResume, ARecordThatIsALinkKeepsNothing) {
    ResumeFixture f;
    f.LeavePartial(500 * 1024);
    const fs::path elsewhere = f.tmp() / "record";
    fs::rename(f.Record(), elsewhere);
    fs::create_symlink(elsewhere, f.Record());
    const auto events = f.Run();
    const Strings gets = f.FirmwareGets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_FALSE(AsksForARange(gets[0])) << gets[0];
    EXPECT_EQ(events->Calls().back(), "page 5");
    EXPECT_TRUE(fs::exists(elsewhere));
}
#endif

// What an earlier worker left of an archive that this plan does not fetch goes at its start:
// the install stage takes every file of the staging directory for an archive to install.
TEST(DownloadResume, PartialsOfArchivesOutsideThePlanAreRemoved) {
    ResumeFixture f;
    WriteZip(f.tmp() / "update.zip", {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", Noise(4000, 3)}});
    const std::string tool = ReadFile(f.tmp() / "update.zip");
    fs::create_directories(f.Staging());
    WriteFile(f.Staging() / "update.zip", tool.substr(0, tool.size() / 2));
    WriteFile(f.Staging() / "update.zip.resume",
              FormatResumeRecord({f.service().base() + "/dl/update.zip", tool.size(), "\"t\""}));
    WriteFile(f.Staging() / "notes.txt", "left by someone");
    const auto events = f.Run();
    EXPECT_EQ(events->Calls().back(), "page 5");
    EXPECT_FALSE(fs::exists(f.Staging()));
    ExpectNoRecordInstalled(f.install());
    EXPECT_FALSE(fs::exists(f.install() / "notes.txt"));
}

// Within one worker, an answer that broke off after bringing at least 1 MiB is continued at
// once, after waits that grow, at most eight times; one that brought less, or a ninth break,
// takes the network-error route.
TEST(DownloadResume, ABrokenAnswerIsContinuedAtOnceWhileItBringsEnough) {
    using ms = std::chrono::milliseconds;
    const std::vector<ms> all(kResumeWaits.begin(), kResumeWaits.end());
    const struct {
        const char* name;
        std::size_t firmwareBytes;
        Fault cut;
        std::size_t gets;
        std::vector<ms> waits;
        bool installed;
    } cases[] = {
        {"one cut", 3 * kMiB, CutAfter(kMiB + kMiB / 2, 1), 2, {1000ms}, true},
        {"a cut every 1.1 MiB",
         3 * kMiB,
         CutAfter(kMiB + kMiB / 10, -1),
         3,
         {1000ms, 2000ms},
         true},
        {"a cut before 1 MiB", 3 * kMiB, CutAfter(kMiB - 1, 1), 1, {}, false},
        {"a cut every 1.05 MiB of 10 MiB", 10 * kMiB, CutAfter(kMiB + kMiB / 20, -1), 9, all,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f(c.firmwareBytes);
        f.service().AddFault("/dl/files.zip", Untouched());
        f.service().AddFault("/dl/files.zip", c.cut);
        const auto events = f.Run();
        const Strings gets = f.FirmwareGets();
        EXPECT_EQ(gets.size(), c.gets);
        for (std::size_t i = 1; i < gets.size(); ++i) {
            EXPECT_TRUE(AsksForARange(gets[i])) << gets[i];
        }
        EXPECT_EQ(f.Waits(), c.waits);
        if (c.installed) {
            // The gauge never went back.
            EXPECT_EQ(events->Calls(),
                      (Strings{"reset " + f.Total(), "progress " + f.Total(), "page 5"}));
            EXPECT_EQ(f.InstalledTable(), f.Table());
        } else {
            EXPECT_EQ(events->Calls().back(), "networkError");
            EXPECT_TRUE(fs::is_regular_file(f.Record()));
        }
    }
}

// CANCEL while the worker waits to ask again ends it without a word; the lock goes and what
// it fetched stays for the next worker.
TEST(DownloadResume, AWindowGoneDuringTheWaitEndsTheWorkerAndKeepsThePartial) {
    ResumeFixture f;
    f.service().AddFault("/dl/files.zip", Untouched());
    f.service().AddFault("/dl/files.zip", CutAfter(kMiB + kMiB / 2, 1));
    f.FailWaits();
    auto events = std::make_shared<RecordingEvents>();
    std::weak_ptr<DownloadWorker> worker = DownloadWorker::Start(f.Settings(), events);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!worker.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(worker.expired());
    EXPECT_EQ(events->Calls(),
              (Strings{"reset " + f.Total(),
                       "progress " +
                           std::to_string(f.ArchiveSize("intermediate.zip") + kMiB + kMiB / 2)}));
    EXPECT_EQ(fs::file_size(f.Partial()), kMiB + kMiB / 2);
    // The next worker takes the lock and continues.
    const auto next = f.Run(f.Settings());
    EXPECT_EQ(next->Calls().back(), "page 5");
    EXPECT_EQ(f.InstalledTable(), f.Table());
}

TEST(WaitUnlessAbandoned, EndsAtOnceWhenTheWindowIsGone) {
    EXPECT_FALSE(WaitUnlessAbandoned(std::chrono::hours(1), [] { return true; }));
    EXPECT_TRUE(WaitUnlessAbandoned(0ms, [] { return false; }));
    bool asked = false;
    EXPECT_FALSE(WaitUnlessAbandoned(std::chrono::hours(1), [&asked] {
        const bool gone = asked;
        asked = true;
        return gone;
    }));
}

// A file put together from several answers that fails the whole-file check is fetched whole
// once more, with no box; when the whole fails too, the refusal is today's.
TEST(DownloadResume, AnAssembledArchiveThatFailsTheCheckIsFetchedWholeOnce) {
    constexpr std::size_t kHeld = 600 * 1024;
    const struct {
        const char* name;
        bool signedRelease;
        bool servedIsSigned;
        const char* end;
    } cases[] = {
        {"damaged partial, unsigned", false, true, "page 5"},
        {"damaged partial, signed", true, true, "page 5"},
        {"served archive not the signed one", true, false, "localFailure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        const ReleaseManifest manifest = f.Signed();
        if (!c.servedIsSigned) {
            f.ServeOtherTable();
        }
        f.LeavePartial(kHeld);
        // A byte of the partial spoilt on the disk.
        std::string partial = ReadFile(f.Partial());
        partial[kHeld / 2] ^= 0x01;
        WriteFile(f.Partial(), partial);
        DownloadSettings settings = f.Settings();
        if (c.signedRelease) {
            settings.manifest = manifest;
        }
        const auto events = f.Run(settings);
        const Strings gets = f.FirmwareGets();
        ASSERT_EQ(gets.size(), 2u);
        EXPECT_TRUE(AsksForARange(gets[0])) << gets[0];
        EXPECT_FALSE(AsksForARange(gets[1])) << gets[1];
        EXPECT_EQ(events->Calls().back(), c.end);
        if (c.servedIsSigned) {
            EXPECT_EQ(f.InstalledTable(), f.Table());
        } else {
            EXPECT_EQ(events->Kind(), LocalFault::NotFromMaker) << events->Cause();
        }
    }
}

// The archive changed at its address between two workers: If-Range makes the server send the
// new one whole, and nothing mixed is ever put together.
TEST(DownloadResume, AChangedArchiveIsWrittenAgainFromItsStart) {
    constexpr std::size_t kHeld = 600 * 1024;
    ResumeFixture f;
    f.LeavePartial(kHeld);
    f.ServeOtherTable();
    const auto events = f.Run();
    const Strings gets = f.FirmwareGets();
    ASSERT_EQ(gets.size(), 1u);
    const std::string total = f.Total();
    EXPECT_EQ(events->Calls(),
              (Strings{"reset " + total,
                       "progress " + std::to_string(f.ArchiveSize("intermediate.zip") + kHeld),
                       "reset " + total, "progress " + total, "page 5"}));
    EXPECT_EQ(f.InstalledTable(), f.Table());
}

// In a signed release no answer may name or bring more than the signed size: a 200 that
// announces another length is refused before a byte of it is written, and one without a
// length is read only up to the signed size.
TEST(DownloadResume, TheSignedSizeBoundsEveryAnswer) {
    const struct {
        const char* name;
        std::function<Fault(const ResumeFixture&)> fault;
        const char* end;
    } cases[] = {
        {"a longer Content-Length",
         [](const ResumeFixture& f) {
             return Fault{FaultKind::BadLength, 200,
                          std::to_string(f.ArchiveSize("files.zip") + 1)};
         },
         "localFailure"},
        {"no Content-Length and no end",
         [](const ResumeFixture&) { return Fault{FaultKind::Endless}; }, "networkError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        DownloadSettings settings = f.Settings();
        settings.manifest = f.Signed();
        f.service().AddFault("/dl/files.zip", Untouched());
        f.service().AddFault("/dl/files.zip", Once(c.fault(f)));
        const auto events = f.Run(settings);
        EXPECT_EQ(events->Calls().back(), c.end);
        const std::string intermediate = std::to_string(f.ArchiveSize("intermediate.zip"));
        if (std::string(c.end) == "localFailure") {
            EXPECT_EQ(events->Kind(), LocalFault::NotFromMaker) << events->Cause();
            // Nothing of the firmware archive counted.
            EXPECT_EQ(events->Calls(),
                      (Strings{"reset " + f.Total(), "progress " + intermediate, "localFailure"}));
        } else {
            EXPECT_LE(fs::file_size(f.Partial()), f.ArchiveSize("files.zip"));
        }
    }
}

// The free space asked for is what is still to come: bytes already held count as there.
TEST(DownloadResume, TheFreeSpaceCheckCountsTheBytesHeld) {
    constexpr std::size_t kHeld = 800 * 1024;
    const struct {
        const char* name;
        std::int64_t spare;  // beyond what is still to come and the 1 MiB margin
        const char* end;
    } cases[] = {
        {"just enough", 0, "page 5"},
        {"a byte short", -1, "localFailure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        f.LeavePartial(kHeld);
        // The earlier worker fetched the intermediate archive whole.
        const std::uint64_t toCome = f.ArchiveSize("files.zip") - kHeld;
        RoomDisk disk(toCome + kMiB + c.spare);
        DownloadSettings settings = f.Settings();
        settings.disk = &disk;
        const auto events = f.Run(settings);
        EXPECT_EQ(events->Calls().back(), c.end);
        if (std::string(c.end) == "localFailure") {
            EXPECT_EQ(events->Kind(), LocalFault::InstallFailed);
            EXPECT_NE(events->Cause().find("no space"), std::string::npos) << events->Cause();
            EXPECT_EQ(f.FirmwareGets(), Strings{});
        }
    }
}

// The validator kept is a strong ETag, else Last-Modified; without either, or with a weak ETag
// alone, no record is kept and a later attempt fetches the archive whole.
TEST(DownloadAttempt, KeepsARecordOnlyUnderAValidatorThatCanBeCompared) {
    const struct {
        const char* name;
        std::optional<FaultKind> fault;
        const char* validatorStart;  // nullptr: no record
    } cases[] = {
        {"ETag and Last-Modified", std::nullopt, "\""},
        {"Last-Modified alone", FaultKind::LastModifiedOnly, "Sat, 01 Jan 2000 "},
        {"a weak ETag alone", FaultKind::WeakValidator, nullptr},
        {"neither", FaultKind::NoValidator, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        if (c.fault) {
            f.service().AddFault("/dl/files.zip", {*c.fault});
        }
        ArchiveTransfer t;
        t.url = f.Firmware();
        t.file = f.tmp() / "files.zip";
        t.announced = f.ArchiveSize("files.zip");
        std::vector<std::optional<ResumeRecord>> records;
        const AttemptResult result = DownloadAttempt(
            t, {TestCertificate("ca.pem"), 10s},
            [&](const std::optional<ResumeRecord>& r) { records.push_back(r); }, [] {},
            [](std::size_t) {});
        EXPECT_EQ(result.end, AttemptResult::End::Complete);
        ASSERT_EQ(records.size(), 1u);
        if (!c.validatorStart) {
            EXPECT_FALSE(records[0]);
            EXPECT_EQ(t.validator, "");
            continue;
        }
        ASSERT_TRUE(records[0]);
        EXPECT_EQ(records[0]->validator.rfind(c.validatorStart, 0), 0u) << records[0]->validator;
        EXPECT_EQ(records[0]->address, f.Firmware());
        EXPECT_EQ(records[0]->length, t.announced);
        // What is written reads back as it was.
        EXPECT_EQ(ParseResumeRecord(FormatResumeRecord(*records[0])), records[0]);
    }
}
