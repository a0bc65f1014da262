#include "output_file.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Writes reach the file in runs of this size. The kernel's cost of a write is mostly per call
// and per page-cache folio, and a large write gets large folios: 8 KiB writes take three times
// the processor time of 256 KiB ones. The stream's own buffer cannot gather them, since
// libstdc++ hands every write of 1 KiB or more straight to the system.
constexpr std::size_t kBufferSize = 256 << 10;
// A write at least this large goes out as it is: the unpacking hands over whole entries or
// 256 KiB blocks, and gathering them would only add a copy.
constexpr std::size_t kWriteAsItIs = 64 << 10;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file, Mode mode) : m_file(file) {
    // Unbuffered, so the gathered runs go out as they are. This must be set before the file is
    // opened to take effect.
    m_out.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    m_out.open(file, std::ios::binary | (mode == Mode::Append ? std::ios::app : std::ios::trunc));
    if (!m_out) {
        fail("cannot create");
    }
}

void OutputFile::Write(const char* data, std::size_t size) {
    if (size >= kWriteAsItIs) {
        flush();
        writeThrough(data, size);
        return;
    }
    if (m_gathered.size() + size > kBufferSize) {
        flush();
    }
    // The buffer grows with what is gathered: one of the full size for every file cost the
    // unpacking of a few thousand small files twice the kernel's time, as the allocator handed
    // fresh pages back and forth.
    m_gathered.insert(m_gathered.end(), data, data + size);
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
    if (m_gathered.empty()) {
        return;
    }
    writeThrough(m_gathered.data(), m_gathered.size());
    m_gathered.clear();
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
