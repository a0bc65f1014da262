// Reading from a FIFO, which Windows file systems do not have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"
#include "text_file.h"

// A FIFO would stall the reader until something writes to it; this one already holds a line,
// so a reader that opened it anyway would get "en" rather than stall.
TEST(ReadFirstLineText, AFifoIsUnreadable) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "en\n", 3), 3);
    EXPECT_THROW(ReadFirstLineText(fifo, 100), TextFileError);
    close(writer);
}
