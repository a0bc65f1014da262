#include "output_file.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Fewer, larger writes than the stream's default keep extraction and downloads close to what
// the disk allows.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file) : m_file(file), m_buffer(kBufferSize) {
    // The buffer must be in place before the file is opened to take effect.
    m_out.rdbuf()->pubsetbuf(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    errno = 0;
    m_out.open(file, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        fail("cannot create");
    }
}

void OutputFile::Write(const char* data, std::size_t size) {
    errno = 0;
    m_out.write(data, static_cast<std::streamsize>(size));
    if (!m_out) {
        fail("cannot write");
    }
}

void OutputFile::Close() {
    errno = 0;
    m_out.close();
    if (!m_out) {
        fail("cannot write");
    }
}

void OutputFile::fail(const char* what) const {
    std::string reason = errno != 0 ? std::generic_category().message(errno) : "I/O error";
    throw DiskError(std::string(what) + " " + m_file.u8string() + ": " + reason);
}
