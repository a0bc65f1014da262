#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Writes reach the file in runs of this size. The kernel's cost of a write is mostly per call
// and per page-cache folio, and a large write gets large folios: 8 KiB writes take three times
// the processor time of 256 KiB ones. The stream's own buffer cannot gather them, since
// libstdc++ hands every write of 1 KiB or more straight to the system.
constexpr std::size_t kBufferSize = 256 << 10;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file) : m_file(file), m_buffer(kBufferSize) {
    // Unbuffered, so the gathered runs go out as they are. This must be set before the file is
    // opened to take effect.
    m_out.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    m_out.open(file, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        fail("cannot create");
    }
}

void OutputFile::Write(const char* data, std::size_t size) {
    if (size > m_buffer.size() - m_used) {
        flush();
    }
    if (size >= m_buffer.size()) {
        writeThrough(data, size);
        return;
    }
    std::memcpy(m_buffer.data() + m_used, data, size);
    m_used += size;
}

void OutputFile::Close() {
    flush();
    errno = 0;
    m_out.close();
    if (!m_out) {
        fail("cannot write");
    }
}

void OutputFile::flush() {
    if (m_used == 0) {
        return;
    }
    const std::size_t used = m_used;
    m_used = 0;
    writeThrough(m_buffer.data(), used);
}

void OutputFile::writeThrough(const char* data, std::size_t size) {
    errno = 0;
    m_out.write(data, static_cast<std::streamsize>(size));
    if (!m_out) {
        fail("cannot write");
    }
}

void OutputFile::fail(const char* what) const {
    std::string reason = errno != 0 ? std::generic_category().message(errno) : "I/O error";
    throw DiskError(std::string(what) + " " + m_file.u8string() + ": " + reason);
}
