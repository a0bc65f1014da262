/*
 * Lists a directory through the wide Windows calls and converts each name to UTF-8, keeping the
 * system's order and leaving out "." and "..".
 */
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "raw_listing.h"

namespace {

struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};

std::string Utf8(const wchar_t* wide) {
    // With a length of -1 the count includes the terminating null: "ab" gives 3, so the string
    // gets 2 characters and the null falls on its own terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

// FindFirstFileW, not std::filesystem, so that it is independent of the code under test.
std::vector<std::string> RawListing(const std::filesystem::path& dir) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = (dir / L"*").native();
    const HANDLE first = FindFirstFileW(pattern.c_str(), &data);
    // Tested before the handle gets an owner: this value is not null, so unique_ptr would try to
    // close it.
    if (first == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot list " + dir.u8string());
    }
    const std::unique_ptr<void, FindCloser> find(first);
    std::vector<std::string> names;
    // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
    // next.
    do {
        const std::string n = Utf8(data.cFileName);
        if (n != "." && n != "..") {
            names.push_back(n);
        }
    } while (FindNextFileW(find.get(), &data));
    return names;
}
