/*
 * Opens the entry once, then checks and reads it through that same handle, so a swap of the name
 * in between changes nothing. Sharing is for reading only, so the open fails while another program
 * holds the file for writing.
 */
#include <windows.h>

#include <memory>

#include "small_file.h"

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

}  // namespace

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t limit) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, which the checks below
    // then refuse, instead of what it leads to.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::unique_ptr<void, HandleCloser> handle(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // The high half must be zero before the low one means anything: a file of 4 GiB and 10 bytes
    // has a low half of 10.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow > limit) {
        return std::nullopt;
    }
    // The extra byte tells a file of exactly `limit` bytes from a longer one.
    std::string content(limit + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        DWORD n = 0;
        if (!ReadFile(h, content.data() + got, static_cast<DWORD>(content.size() - got), &n,
                      nullptr)) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got > limit) {
        return std::nullopt;
    }
    content.resize(got);
    return content;
}
