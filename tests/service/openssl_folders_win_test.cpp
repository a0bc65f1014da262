// OpenSSL as the Windows program links it: every folder it names lies where only administrators
// write, a configuration file planted where a standard user can put one changes nothing, and no
// DLL named as a provider module comes into the process.
//
// The places planted are the build machine's folder, as OpenSSL configured with the sysroot as
// its prefix names it (a path without a drive, which Windows takes on the current drive, where
// any standard user may make folders), and, when libcurl starts OpenSSL as the program does, the
// configuration folder it names now, which Wine lets anyone write: libcurl settles OpenSSL on
// reading no file at all. OpenSSL started otherwise reads the file in that folder, which on
// Windows only administrators can put there.
//
// OpenSSL decides once per process whether it reads its configuration, so the files are planted
// before anything starts it, and each way of starting it runs in a process of its own:
//   openssl_folders_tests curl|tls

// libcurl brings Winsock, which must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "curl.h"
#include "openssl.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What starts OpenSSL in this process: "curl" (libcurl's global initialisation, as the program
// does it) or "tls" (a TLS context made before libcurl starts).
std::string g_firstStart;
// Set by the first test that starts OpenSSL, so the one that must come first sees when it did not.
bool g_openSslStarted = false;

// Raises the lowest TLS version of every new context to 1.3, which no build has by itself, so a
// context shows whether the file was read.
const char kPlantedConfiguration[] =
    "openssl_conf = planted_init\n"
    "[planted_init]\n"
    "ssl_conf = planted_ssl\n"
    "[planted_ssl]\n"
    "system_default = planted_tls\n"
    "[planted_tls]\n"
    "MinProtocol = TLSv1.3\n";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

std::wstring ProgramFilesFolder() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &raw);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(raw, CoTaskMemFree);
    return SUCCEEDED(result) ? std::wstring(raw) : std::wstring();
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// Whether `path` (UTF-8, as OpenSSL holds it) lies inside one of `folders`, which only
// administrators can write: a full path with a drive, no way back up in it.
bool LiesInside(const std::string& path, const std::vector<std::wstring>& folders) {
    const std::wstring wanted = Lower(fs::u8path(path).wstring());
    if (wanted.find(L"\\..") != std::wstring::npos) {
        return false;
    }
    for (const std::wstring& folder : folders) {
        const std::wstring prefix = Lower(folder) + L"\\";
        if (!folder.empty() && wanted.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

struct NamedFolder {
    const char* what;
    const char* path;  // null where OpenSSL names none
};

TEST(OpenSslFolders, LieWhereOnlyAdministratorsWrite) {
    const std::vector<std::wstring> adminOnly = {ProgramFilesFolder(), SystemFolder()};
    ASSERT_FALSE(adminOnly[0].empty());
    ASSERT_FALSE(adminOnly[1].empty());
    const NamedFolder folders[] = {
        {"configuration folder (OPENSSLDIR)", OPENSSL_info(OPENSSL_INFO_CONFIG_DIR)},
        {"engine folder (ENGINESDIR)", OPENSSL_info(OPENSSL_INFO_ENGINES_DIR)},
        {"module folder (MODULESDIR)", OPENSSL_info(OPENSSL_INFO_MODULES_DIR)},
        {"default certificate file", X509_get_default_cert_file()},
        {"default certificate folder", X509_get_default_cert_dir()},
        {"default private key folder", X509_get_default_private_dir()},
    };
    for (const NamedFolder& f : folders) {
        if (f.path != nullptr) {
            EXPECT_TRUE(LiesInside(f.path, adminOnly)) << f.what << ": " << f.path;
        }
    }
}

// Removes the planted files again; under Wine the whole prefix goes with the run anyway.
class PlantedFiles {
  public:
    explicit PlantedFiles(std::vector<fs::path> files) : m_files(std::move(files)) {
        for (const fs::path& file : m_files) {
            WriteFile(file, kPlantedConfiguration);
        }
    }
    ~PlantedFiles() {
        for (const fs::path& file : m_files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    PlantedFiles(const PlantedFiles&) = delete;
    PlantedFiles& operator=(const PlantedFiles&) = delete;

    const std::vector<fs::path>& files() const { return m_files; }

  private:
    std::vector<fs::path> m_files;
};

int LowestVersionOfANewContext() {
    const SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    return ctx ? static_cast<int>(SSL_CTX_get_min_proto_version(ctx.get())) : -1;
}

TEST(OpenSslConfiguration, PlantedFilesChangeNothing) {
    ASSERT_FALSE(g_openSslStarted) << "OpenSSL started before the files were planted";
    g_openSslStarted = true;
    const TempDir dir;
    // A path without a drive is taken on the current one: the temporary folder's, which under
    // Wine is the prefix's own C:.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().wstring().c_str())) << GetLastError();
    const std::string drive = dir.path().root_name().u8string();
    std::vector<fs::path> places = {fs::u8path(drive + SYSROOT_OPENSSLDIR "/openssl.cnf")};
    const char* configFolder = OPENSSL_info(OPENSSL_INFO_CONFIG_DIR);
    if (g_firstStart == "curl" && configFolder != nullptr) {
        places.push_back(fs::u8path(configFolder) / "openssl.cnf");
    }
    const PlantedFiles planted(places);

    if (g_firstStart == "tls") {
        EXPECT_NE(LowestVersionOfANewContext(), TLS1_3_VERSION)
            << "OpenSSL read a planted configuration file";
    }
    ASSERT_TRUE(NewCurlEasy());
    EXPECT_NE(LowestVersionOfANewContext(), TLS1_3_VERSION)
        << "OpenSSL read a planted configuration file";

    // The file does what it says once OpenSSL is made to read it, so the checks above mean
    // something.
    OPENSSL_load_builtin_modules();
    ASSERT_EQ(CONF_modules_load_file(planted.files()[0].u8string().c_str(), nullptr, 0), 1)
        << TakeOpenSslError();
    EXPECT_EQ(LowestVersionOfANewContext(), TLS1_3_VERSION);
}

// Whatever a configuration says, OpenSSL loads no DLL: the provider module named here would mark
// the process as it comes in.
TEST(OpenSslModules, ANamedProviderModuleIsNeverLoaded) {
    g_openSslStarted = true;
    const fs::path module = fs::u8path(PLANTED_MODULE);
    ASSERT_TRUE(fs::exists(module)) << module.u8string();
    const TempDir dir;
    const fs::path config = dir.path() / "modules.cnf";
    WriteFile(config,
              "openssl_conf = planted_init\n"
              "[planted_init]\n"
              "providers = planted_providers\n"
              "[planted_providers]\n"
              "planted = planted_provider\n"
              "[planted_provider]\n"
              "module = " +
                  module.generic_u8string() +
                  "\n"
                  "activate = 1\n");
    // It fails whether or not the DLL came in, since the DLL is no provider.
    OPENSSL_load_builtin_modules();
    CONF_modules_load_file(config.u8string().c_str(), nullptr, 0);
    ERR_clear_error();
    EXPECT_EQ(GetEnvironmentVariableW(L"PLANTED_MODULE_LOADED", nullptr, 0), 0u)
        << "OpenSSL loaded " << module.u8string();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2 || (std::string(argv[1]) != "curl" && std::string(argv[1]) != "tls")) {
        std::fprintf(stderr, "usage: %s curl|tls [gtest options]\n", argv[0]);
        return 2;
    }
    g_firstStart = argv[1];
    return RUN_ALL_TESTS();
}
