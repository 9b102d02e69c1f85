// The file helpers: files opened for reading read and seek as DOS does,
// whether they are held in memory or too large for that.
#include "config/file_io.h"

#include <string>

#include "config/dos_drive.h"

namespace {

class FileIo : public DosDriveTest {
protected:
    int open(const char* name, int mode = 0) { return fio_open((std::string("C:\\") + name).c_str(), mode); }
    std::string read(int h, int count) {
        std::string s(size_t(count), '\0');
        int n = fio_read(h, s.data(), count);
        s.resize(n < 0 ? 0 : size_t(n));
        return s;
    }
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 23);
    return s;
}

TEST_F(FileIo, ReadsAndSeeksOfSmallAndLargeFilesAnswerAsDos) {
    for (size_t size : {size_t(100), size_t(70000)}) {
        std::string bytes = pattern(size);
        put("F.DAT", bytes);
        int h = open("F.DAT");
        ASSERT_NE(h, 0) << size;
        uint32_t got = 0;
        EXPECT_EQ(fio_seek(h, 10, 0), 10) << size;
        ASSERT_TRUE(fio_size(h, &got)) << size;
        EXPECT_EQ(got, size) << size;
        EXPECT_EQ(read(h, 5), bytes.substr(10, 5)) << size;  // the size kept the position
        EXPECT_EQ(fio_seek(h, -3, 1), 12) << size;
        EXPECT_EQ(read(h, 4), bytes.substr(12, 4)) << size;
        EXPECT_EQ(fio_seek(h, -6, 2), int32_t(size - 6)) << size;
        EXPECT_EQ(read(h, 50), bytes.substr(size - 6)) << size;  // short at the end
        EXPECT_EQ(read(h, 50), "") << size;
        EXPECT_EQ(fio_seek(h, 20, 2), int32_t(size + 20)) << size;  // past the end reads nothing
        EXPECT_EQ(read(h, 5), "") << size;
        // Before the start wraps to a position far beyond the end.
        EXPECT_EQ(fio_seek(h, -1, 0), -1) << size;
        EXPECT_EQ(read(h, 5), "") << size;
        EXPECT_EQ(fio_seek(h, 0, 0), 0) << size;
        char line[16];
        EXPECT_EQ(fio_read_line(h, line, sizeof line), 15) << size;
        EXPECT_EQ(std::string(line), bytes.substr(0, 15)) << size;
        EXPECT_EQ(fio_last_error(), 0) << size;
        EXPECT_TRUE(fio_close(h)) << size;
    }
}

TEST_F(FileIo, WhatIsWrittenWhileAFileIsOpenIsRead) {
    put("F.DAT", "0123456789");
    int r = open("F.DAT");
    ASSERT_NE(r, 0);
    EXPECT_EQ(read(r, 3), "012");
    int w = open("F.DAT", 2);
    ASSERT_NE(w, 0);
    ASSERT_EQ(fio_seek(w, 3, 0), 3);
    ASSERT_EQ(fio_write(w, "abc", 3), 3);
    ASSERT_EQ(fio_seek(w, 0, 2), 10);
    ASSERT_EQ(fio_write(w, "XY", 2), 2);
    fio_close(w);
    // The reader goes on where it was and sees the new bytes and the new end.
    EXPECT_EQ(read(r, 20), "abc6789XY");
    uint32_t size = 0;
    ASSERT_TRUE(fio_size(r, &size));
    EXPECT_EQ(size, 12u);
    fio_close(r);
}

TEST_F(FileIo, AHandleNumberTakenAgainReadsItsNewFile) {
    put("A.DAT", "first file");
    put("B.DAT", "second");
    int a = open("A.DAT");
    ASSERT_NE(a, 0);
    EXPECT_EQ(read(a, 5), "first");
    fio_close(a);
    int b = open("B.DAT");
    ASSERT_EQ(b, a);  // DOS hands out the lowest free handle
    EXPECT_EQ(read(b, 20), "second");
    fio_close(b);
    // Opened for writing under the same number, and read back.
    int c = open("A.DAT", 2);
    ASSERT_EQ(c, a);
    EXPECT_EQ(read(c, 20), "first file");
    fio_close(c);
}

}  // namespace
