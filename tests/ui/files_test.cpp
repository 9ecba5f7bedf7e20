// Whole-file helpers on UTF-16 paths, in a temporary folder.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("ostrel-files-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::u16string PathOf(std::u16string_view name) const {
        return FromUtf8(folder_.string()) + u"/" + std::u16string(name);
    }
    std::size_t EntriesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(Files, WrittenBytesReadBackUnderANonAsciiName) {
    const std::vector<uint8_t> bytes = {0x00, 0x3C, 0xFF, 0x0D, 0x0A, 0x1A};
    const std::u16string path = PathOf(u"燒錄 image.Dat");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_TRUE(PathExists(path));
    const auto read = ReadWholeFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(Files, EmptyAndLargeFilesRoundTrip) {
    std::vector<uint8_t> large(1 << 20);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    for (const auto& bytes : {std::vector<uint8_t>{}, large}) {
        const std::u16string path = PathOf(u"file.bin");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        EXPECT_EQ(ReadWholeFile(path), bytes);
    }
}

TEST_F(Files, ReplacingAFileKeepsItsPermissions) {
    const std::u16string path = PathOf(u"keep.Mac");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(::chmod(ToUtf8(path).c_str(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{4}));
    struct stat info {};
    ASSERT_EQ(::stat(ToUtf8(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(path), std::vector<uint8_t>{4});
}

TEST_F(Files, WriteThatCannotStartReportsWhyAndChangesNothing) {
    const std::u16string path = PathOf(u"old.Dat");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{9, 9}));
    // The path now names a folder: the write must fail without touching anything else.
    const std::u16string folderPath = PathOf(u"sub");
    fs::create_directories(ToUtf8(folderPath));
    std::error_code error;
    EXPECT_FALSE(WriteWholeFile(folderPath, std::vector<uint8_t>{1}, &error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_FALSE(WriteWholeFile(PathOf(u"missing/x.Dat"), std::vector<uint8_t>{1}, &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(EntriesInFolder(), 2u);
}

TEST_F(Files, ReadingWhatIsNoReadableFileGivesNothingAndTheCause) {
    std::error_code error;
    EXPECT_FALSE(ReadWholeFile(PathOf(u"absent.Dat"), &error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(PathExists(PathOf(u"absent.Dat")));
    EXPECT_FALSE(ReadWholeFile(FromUtf8(folder_.string()), &error).has_value());
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_TRUE(PathExists(FromUtf8(folder_.string())));
}

TEST_F(Files, CurrentDirectoryIsTheProcessFolder) {
    EXPECT_EQ(CurrentDirectory(), FromUtf8(fs::current_path().string()));
}

}  // namespace
}  // namespace platform
