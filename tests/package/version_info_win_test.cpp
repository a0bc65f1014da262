// The Windows program's version information, read as Explorer and installers read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads a file's version resource once, in the constructor, and answers queries from that copy. A
// failure does not throw: a file without the resource, or one that cannot be read, leaves the
// object empty, and the getters then return null or an empty string.
class VersionInfo {
  public:
    explicit VersionInfo(const fs::path& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size > 0) {
            m_data.resize(size);
            if (!GetFileVersionInfoW(file.c_str(), 0, size, m_data.data())) {
                // The buffer was sized before the read, so it is emptied again here; otherwise
                // present() would be true for a block of zeros.
                m_data.clear();
            }
        }
    }

    bool present() const { return !m_data.empty(); }

    // The pointer leads into m_data, so it is valid only while this object lives.
    const VS_FIXEDFILEINFO* fixed() const {
        void* value = nullptr;
        UINT size = 0;
        if (!present() || !VerQueryValueW(m_data.data(), L"\\", &value, &size) ||
            size < sizeof(VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A string of the US English, Unicode block, the one the translation table names.
    std::wstring text(const std::wstring& name) const {
        void* value = nullptr;
        UINT size = 0;
        const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
        if (!present() || !VerQueryValueW(m_data.data(), key.c_str(), &value, &size) || size == 0) {
            return {};
        }
        // The value is taken up to its terminating null, so size serves only to tell an empty
        // value.
        return std::wstring(static_cast<const wchar_t*>(value));
    }

  private:
    mutable std::vector<char> m_data;
};

// Widens character by character, without decoding, which is right for ASCII only.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(ProgramVersionInfo, NamesTheProgramItsMakerAndThisBuildsVersion) {
    const VersionInfo info(fs::u8path(PROGRAM_EXE));
    ASSERT_TRUE(info.present()) << "no version information in " << PROGRAM_EXE;

    const VS_FIXEDFILEINFO* fixed = info.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 here and 0x00030000 below,
    // its fourth number being 0.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(VERSION_MINOR, VERSION_MAJOR)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, VERSION_PATCH)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* name;
        std::wstring value;
    } texts[] = {
        {L"CompanyName", L"TEVAL"},
        {L"FileDescription", L"Coordinator Updater"},
        {L"ProductName", L"Coordinator Updater"},
        {L"OriginalFilename", L"coordinator-updater.exe"},
        {L"FileVersion", Widen(VERSION_TEXT)},
        {L"ProductVersion", Widen(VERSION_TEXT)},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(info.text(t.name), t.value) << std::string(t.name, t.name + wcslen(t.name));
    }
}

}  // namespace
