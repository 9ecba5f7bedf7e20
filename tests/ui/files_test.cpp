// Whole-file helpers on UTF-16 paths, in a temporary folder.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text.h"
#include "tests/support/child_process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Large enough for every small file these tests write, so ReadWholeFile never fails on size except
// where a test sets its own limit.
constexpr std::size_t kLimit = 4096;

class Files : public ::testing::Test {
  protected:
    // The folder name holds the process id and the test name, so concurrent runs and separate
    // tests never share a folder. remove_all first clears what an earlier run that crashed may
    // have left.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("ostrel-files-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Builds the UTF-16 path that the file helpers take, joining with '/'.
    std::u16string PathOf(std::u16string_view name) const {
        return FromUtf8(folder_.string()) + u"/" + std::u16string(name);
    }
    // Counts only the direct entries, which lets a test prove that no temporary file was left
    // beside the target.
    std::size_t EntriesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(Files, WrittenBytesReadBackUnderANonAsciiName) {
    // The bytes include a zero byte and CR LF, so any change or cut to binary content would show
    // in the read back.
    const std::vector<uint8_t> bytes = {0x00, 0x3C, 0xFF, 0x0D, 0x0A, 0x1A};
    const std::u16string path = PathOf(u"燒錄 image.Dat");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_TRUE(PathExists(path));
    const auto read = ReadWholeFile(path, kLimit);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(Files, EmptyAndLargeFilesRoundTrip) {
    // The values i*7 wrap modulo 256, so the pattern repeats. Reading with a limit of exactly
    // large.size() also checks that a file equal to the limit is accepted.
    std::vector<uint8_t> large(1 << 20);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    for (const auto& bytes : {std::vector<uint8_t>{}, large}) {
        const std::u16string path = PathOf(u"file.bin");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        EXPECT_EQ(ReadWholeFile(path, large.size()), bytes);
    }
}

// The mode is changed only after the first write, so keeping 0640 proves the replacement copies
// the old file's mode rather than using a default.
TEST_F(Files, ReplacingAFileKeepsItsPermissions) {
    const std::u16string path = PathOf(u"keep.Mac");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(::chmod(ToUtf8(path).c_str(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{4}));
    struct stat info {};
    ASSERT_EQ(::stat(ToUtf8(path).c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(path, kLimit), std::vector<uint8_t>{4});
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
    EXPECT_EQ(ReadWholeFile(path, kLimit), (std::vector<uint8_t>{9, 9}));
    // The two entries are old.Dat and the folder sub; the failed writes left nothing else.
    EXPECT_EQ(EntriesInFolder(), 2u);
}

TEST_F(Files, ReadingWhatIsNoReadableFileGivesNothingAndTheCause) {
    std::error_code error;
    EXPECT_FALSE(ReadWholeFile(PathOf(u"absent.Dat"), kLimit, &error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(PathExists(PathOf(u"absent.Dat")));
    // PathExists is true for a folder, as the next line shows, so it cannot tell a readable file
    // from a folder; ReadWholeFile reports is_a_directory instead.
    EXPECT_FALSE(ReadWholeFile(FromUtf8(folder_.string()), kLimit, &error).has_value());
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_TRUE(PathExists(FromUtf8(folder_.string())));
}

TEST_F(Files, CurrentDirectoryIsTheProcessFolder) {
    EXPECT_EQ(CurrentDirectory(), FromUtf8(fs::current_path().string()));
}

// ---- reads stop at the reader's own limit ------------------------------------------------------

TEST_F(Files, ReadsTakeAtMostTheLimitAndTellWhetherMoreFollows) {
    struct Case {
        std::size_t fileSize;
        std::size_t limit;
    };
    // Sizes one byte on either side of each limit check the more flag at the boundary, and a zero
    // limit checks that nothing is kept.
    const Case cases[] = {
        {0, 0},           {0, 10},          {1, 0},          {10, 10},       {11, 10},
        {200000, 200000}, {200001, 200000}, {200000, 65537}, {65536, 65535}, {8193, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fileSize << " bytes, limit " << c.limit);
        std::vector<uint8_t> bytes(c.fileSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
        const std::u16string path = PathOf(u"image.Bin");
        ASSERT_TRUE(WriteWholeFile(path, bytes));

        const auto start = ReadFileStart(path, c.limit);
        ASSERT_TRUE(start.has_value());
        // For 11 bytes with a limit of 10, kept is 10, more is true and length is 11, while
        // ReadWholeFile fails with file_too_large.
        const std::size_t kept = std::min(c.fileSize, c.limit);
        EXPECT_EQ(start->bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + kept));
        EXPECT_EQ(start->more, c.fileSize > c.limit);
        // length is the whole size of the file even when the bytes were cut at the limit.
        EXPECT_EQ(start->length, c.fileSize);

        std::error_code error;
        const auto whole = ReadWholeFile(path, c.limit, &error);
        if (c.fileSize > c.limit) {
            EXPECT_FALSE(whole.has_value());
            EXPECT_EQ(error, std::errc::file_too_large);
        } else {
            EXPECT_EQ(whole, bytes);
        }
    }
}

TEST_F(Files, AFileWithoutEndIsReadOnlyUpToTheLimit) {
    const auto start = ReadFileStart(u"/dev/zero", 1000);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->bytes, std::vector<uint8_t>(1000, 0));
    EXPECT_TRUE(start->more);
    // /dev/zero never ends, so the read must stop at the limit. With no length known, more is true
    // because bytes remain.
    EXPECT_FALSE(start->length.has_value());  // a device has no length
    std::error_code error;
    EXPECT_FALSE(ReadWholeFile(u"/dev/zero", 1000, &error).has_value());
    EXPECT_EQ(error, std::errc::file_too_large);
}

TEST_F(Files, TheFirstDifferenceFromAnOffsetIsFoundChunkByChunk) {
    struct Case {
        const char* what;
        std::size_t firstSize;
        std::size_t secondSize;
        std::vector<std::size_t> changed;  // positions changed in the second file
        uint64_t offset;
        std::optional<uint64_t> difference;
    };
    const Case cases[] = {
        {"equal", 200000, 200000, {}, 0, std::nullopt},
        {"one byte in the third chunk", 200000, 200000, {150000, 160000}, 0, 150000},
        {"before the offset only", 200000, 200000, {10}, 11, std::nullopt},
        {"at the offset", 200000, 200000, {70000}, 70000, 70000},
        {"shorter second, equal over it", 200000, 150000, {}, 0, std::nullopt},
        {"offset past both ends", 100, 100, {}, 500, std::nullopt},
        {"last byte of the shorter", 65536, 70000, {65535}, 0, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> first(c.firstSize);
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 31);
        // The second file starts as a copy of the first, cut or padded with 0x5A to its own size.
        // ~x never equals x, so each changed position surely differs.
        std::vector<uint8_t> second(first.begin(),
                                    first.begin() + std::min(c.firstSize, c.secondSize));
        second.resize(c.secondSize, 0x5A);
        for (const std::size_t at : c.changed) second[at] = static_cast<uint8_t>(~second[at]);
        ASSERT_TRUE(WriteWholeFile(PathOf(u"a.Bin"), first));
        ASSERT_TRUE(WriteWholeFile(PathOf(u"b.Bin"), second));

        std::optional<FileDifference> difference;
        // The return value tells whether both files could be read, and the optional tells whether
        // a difference was found. "equal" and "shorter second" both give true with no difference,
        // so a length mismatch alone is not a difference.
        ASSERT_TRUE(FindFirstDifference(PathOf(u"a.Bin"), PathOf(u"b.Bin"), c.offset, difference));
        ASSERT_EQ(difference.has_value(), c.difference.has_value());
        // Case "last byte of the shorter": the first 65536 bytes are copies, and position 65535 is
        // flipped, so 65535 is reported even though the files also differ in length after it.
        if (difference) {
            EXPECT_EQ(difference->position, *c.difference);
            EXPECT_EQ(difference->first, first[*c.difference]);
            EXPECT_EQ(difference->second, second[*c.difference]);
        }
    }
    std::optional<FileDifference> difference;
    std::error_code error;
    EXPECT_FALSE(
        FindFirstDifference(PathOf(u"a.Bin"), PathOf(u"absent.Bin"), 0, difference, &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// ---- symbolic links
// ------------------------------------------------------------------------------

TEST_F(Files, WritingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directories(folder_ / "store");
    const fs::path real = folder_ / "store" / "real.Dat";
    ASSERT_TRUE(WriteWholeFile(FromUtf8(real.string()), std::vector<uint8_t>{1, 1}));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    // The relative target is resolved from the link's own folder, and chain.Dat is an absolute
    // link that points to another link.
    fs::create_symlink("store/real.Dat", folder_ / "relative.Dat");
    fs::create_symlink(folder_ / "relative.Dat", folder_ / "chain.Dat");  // absolute, to a link

    const struct {
        const char16_t* name;
        std::vector<uint8_t> bytes;
    } writes[] = {{u"relative.Dat", {2, 2, 2}}, {u"chain.Dat", {3}}};
    // Writing through either name must change only store/real.Dat, keep its mode 0600, and leave
    // both links as links.
    for (const auto& w : writes) {
        SCOPED_TRACE(ToUtf8(w.name));
        ASSERT_TRUE(WriteWholeFile(PathOf(w.name), w.bytes));
        EXPECT_TRUE(fs::is_symlink(folder_ / "relative.Dat"));
        EXPECT_TRUE(fs::is_symlink(folder_ / "chain.Dat"));
        EXPECT_EQ(ReadWholeFile(FromUtf8(real.string()), kLimit), w.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(EntriesInFolder(), 3u);  // store, relative.Dat, chain.Dat: no temporary file
        // The store folder still holds only real.Dat, so the temporary file was made and renamed
        // without staying in either folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "store"), {}), 1);
    }
}

TEST_F(Files, ALinkToAMissingFileCreatesItAndALinkLoopIsRefused) {
    fs::create_directories(folder_ / "store");
    fs::create_symlink("store/new.Dat", folder_ / "dangling.Dat");
    // Writing through a link whose target does not exist creates the target and keeps the link.
    ASSERT_TRUE(WriteWholeFile(PathOf(u"dangling.Dat"), std::vector<uint8_t>{7}));
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.Dat"));
    EXPECT_EQ(ReadWholeFile(FromUtf8((folder_ / "store" / "new.Dat").string()), kLimit),
              std::vector<uint8_t>{7});

    fs::create_symlink("loop-b", folder_ / "loop-a");
    fs::create_symlink("loop-a", folder_ / "loop-b");
    WriteFailure failure;
    // The two links point at each other, and resolving them fails before any file is created.
    EXPECT_FALSE(WriteWholeFile(PathOf(u"loop-a"), std::vector<uint8_t>{1}, failure));
    EXPECT_EQ(failure.step, WriteStep::Resolve);
    EXPECT_EQ(failure.error, std::errc::too_many_symbolic_link_levels);
    // The four entries are store, dangling.Dat, loop-a and loop-b.
    EXPECT_EQ(EntriesInFolder(), 4u);
}

// ---- the steps of a write and their failures
// -----------------------------------------------------

class FilesWithFaults : public Files {
  protected:
    // The hook is cleared before the folder is removed, so no fault injected here reaches a later
    // test.
    void TearDown() override {
        SetWriteFaultHook({});
        Files::TearDown();
    }
};

TEST_F(FilesWithFaults, TheFolderIsFlushedAfterTheRename) {
    std::vector<WriteStep> steps;
    // The hook is called once for each step in order, and returning 0 lets the step go on.
    SetWriteFaultHook([&](WriteStep step) {
        steps.push_back(step);
        return 0;
    });
    ASSERT_TRUE(WriteWholeFile(PathOf(u"x.Bin"), std::vector<uint8_t>{1}));
    // SyncFolder comes after Rename, so the new name is flushed once it is in place.
    EXPECT_EQ(steps,
              (std::vector<WriteStep>{WriteStep::Resolve, WriteStep::CreateTemporary,
                                      WriteStep::Write, WriteStep::SyncFile, WriteStep::Close,
                                      WriteStep::Rename, WriteStep::SyncFolder}));
}

TEST_F(FilesWithFaults, AFailingStepLeavesTheOldFileWholeAndNoTemporaryFile) {
    // SyncFolder is left out because it runs after the rename, when the new file is already in
    // place; the next test covers it.
    const WriteStep failing[] = {WriteStep::Resolve, WriteStep::CreateTemporary,
                                 WriteStep::Write,   WriteStep::SyncFile,
                                 WriteStep::Close,   WriteStep::Rename};
    const std::u16string path = PathOf(u"old.Dat");
    const std::vector<uint8_t> old = {9, 8, 7};
    ASSERT_TRUE(WriteWholeFile(path, old));
    for (const WriteStep step : failing) {
        SCOPED_TRACE(static_cast<int>(step));
        // Only the chosen step gets EIO, and failure.step must name that step.
        SetWriteFaultHook([step](WriteStep now) { return now == step ? EIO : 0; });
        WriteFailure failure;
        EXPECT_FALSE(WriteWholeFile(path, std::vector<uint8_t>{1, 2, 3, 4}, failure));
        EXPECT_EQ(failure.step, step);
        EXPECT_EQ(failure.error, std::errc::io_error);
        // The hook is cleared before the checks, so only the write under test sees the fault.
        SetWriteFaultHook({});
        EXPECT_EQ(ReadWholeFile(path, kLimit), old);
        // A single entry shows that the temporary file was removed, whichever step failed.
        EXPECT_EQ(EntriesInFolder(), 1u);
    }
}

TEST_F(FilesWithFaults, AFailedFolderFlushIsReportedWithTheNewFileInPlace) {
    const std::u16string path = PathOf(u"new.Dat");
    SetWriteFaultHook([](WriteStep now) { return now == WriteStep::SyncFolder ? EIO : 0; });
    WriteFailure failure;
    EXPECT_FALSE(WriteWholeFile(path, std::vector<uint8_t>{5}, failure));
    EXPECT_EQ(failure.step, WriteStep::SyncFolder);
    // The write reports failure, yet the new content is already in place under the name.
    EXPECT_EQ(ReadWholeFile(path, kLimit), std::vector<uint8_t>{5});
    EXPECT_EQ(EntriesInFolder(), 1u);
}

// A real failure half-way through the write, also for root: the process may write no file longer
// than 3 bytes.
TEST_F(Files, AWriteCutShortByTheFileSizeLimitLeavesTheOldFile) {
    const std::u16string path = PathOf(u"old.Bin");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{1, 2}));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the saved limit can be set back.
    small.rlim_cur = 3;
    // With SIGXFSZ ignored, writing past the limit makes the write fail with EFBIG instead of
    // ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteFailure failure;
    const bool written = WriteWholeFile(path, std::vector<uint8_t>(10, 0xAA), failure);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(failure.step, WriteStep::Write);
    // Three bytes fit under the limit before the write fails, and the old file keeps its two bytes
    // because they went to the temporary file.
    EXPECT_EQ(failure.bytesWritten, 3u);
    EXPECT_EQ(failure.error, std::errc::file_too_large);
    EXPECT_EQ(ReadWholeFile(path, kLimit), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(EntriesInFolder(), 1u);
}

// ---- what the user may not write, and a file-size limit --------------------------------------

// As a user who may write the folder but not the file: the write through a temporary file and a
// rename would replace the file all the same, so it has to be refused. Root may write any file;
// the test then runs as an unprivileged user in a child process.
TEST_F(Files, AFileTheUserMayNotWriteIsNeitherReplacedNorTouched) {
    const std::u16string readOnly = PathOf(u"ro.Dat");
    const std::u16string writable = PathOf(u"rw.Dat");
    ASSERT_TRUE(WriteWholeFile(readOnly, std::vector<uint8_t>{1, 2}));
    ASSERT_TRUE(WriteWholeFile(writable, std::vector<uint8_t>{3}));
    ASSERT_EQ(::chmod(ToUtf8(readOnly).c_str(), 0444), 0);
    ASSERT_EQ(::chmod(ToUtf8(writable).c_str(), 0640), 0);
    test_support::GiveToUnprivilegedChild(folder_);

    // The child's expectation results reach the parent only through its exit status, so each child
    // returns 1 when any of its checks failed.
    const int status = test_support::RunInChild(
        [&] {
            WriteFailure failure;
            EXPECT_FALSE(WriteWholeFile(readOnly, std::vector<uint8_t>{9, 9, 9}, failure));
            // The refusal happens at Resolve, before a temporary file exists.
            EXPECT_EQ(failure.step, WriteStep::Resolve);
            EXPECT_EQ(failure.error, std::errc::permission_denied);
            // The same user replaces a file that is his to write.
            EXPECT_TRUE(WriteWholeFile(writable, std::vector<uint8_t>{4, 4}));
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.unprivileged = true});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);

    EXPECT_EQ(ReadWholeFile(readOnly, kLimit), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(ReadWholeFile(writable, kLimit), (std::vector<uint8_t>{4, 4}));
    // Both files keep their modes, the refused one untouched and the replaced one with 0640
    // copied.
    for (const auto& [path, mode] : {std::pair{readOnly, 0444u}, std::pair{writable, 0640u}}) {
        struct stat info {};
        ASSERT_EQ(::stat(ToUtf8(path).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << ToUtf8(path);
    }
    EXPECT_EQ(EntriesInFolder(), 2u);
}

// What would stop a write is found before anything is written, and nothing is left behind.
TEST_F(Files, WhatWouldStopAWriteIsFoundBeforehand) {
    ASSERT_TRUE(WriteWholeFile(PathOf(u"old.Dat"), std::vector<uint8_t>{1}));
    ASSERT_TRUE(WriteWholeFile(PathOf(u"plain"), std::vector<uint8_t>{2}));
    fs::create_directory(folder_ / "sub");
    // A link that names itself, so resolving it loops.
    fs::create_symlink(folder_ / "loop", folder_ / "loop");
    struct Case {
        std::u16string name;
        bool found;
        bool folder;
        std::u16string where;  // relative to the test's folder
        std::errc error;
    };
    // A new file in an existing folder and an existing writable file give no obstacle. For the
    // others, folder tells whether the problem lies in the containing path, and where names the
    // part that stops the write.
    const Case cases[] = {
        {u"new.Dat", false, false, {}, {}},
        {u"old.Dat", false, false, {}, {}},
        {u"missing/new.Dat", true, true, u"missing", std::errc::no_such_file_or_directory},
        {u"plain/new.Dat", true, true, u"plain", std::errc::not_a_directory},
        {u"sub", true, false, u"sub", std::errc::is_a_directory},
        {u"loop", true, false, u"loop", std::errc::too_many_symbolic_link_levels},
    };
    for (const Case& c : cases) {
        const std::optional<WriteObstacle> obstacle = FindWriteObstacle(PathOf(c.name));
        ASSERT_EQ(obstacle.has_value(), c.found) << ToUtf8(c.name);
        if (!obstacle)
            continue;
        EXPECT_EQ(obstacle->folder, c.folder) << ToUtf8(c.name);
        EXPECT_EQ(obstacle->where, PathOf(c.where)) << ToUtf8(c.name);
        EXPECT_EQ(obstacle->error, c.error) << ToUtf8(c.name);
    }
    EXPECT_EQ(ReadWholeFile(PathOf(u"old.Dat"), kLimit), std::vector<uint8_t>{1});
    // The four entries are old.Dat, plain, sub and loop; the search created nothing.
    EXPECT_EQ(EntriesInFolder(), 4u);
}

TEST_F(Files, AFolderOrFileTheUserMayNotWriteIsAnObstacle) {
    fs::create_directory(folder_ / "locked");
    ASSERT_TRUE(WriteWholeFile(PathOf(u"ro.Dat"), std::vector<uint8_t>{1}));
    ASSERT_EQ(::chmod(ToUtf8(PathOf(u"ro.Dat")).c_str(), 0444), 0);
    test_support::GiveToUnprivilegedChild(folder_);
    ASSERT_EQ(::chmod((folder_ / "locked").c_str(), 0555), 0);
    const int status = test_support::RunInChild(
        [&] {
            // In the locked folder the obstacle is the folder itself, with folder set and
            // permission_denied.
            const auto inLocked = FindWriteObstacle(PathOf(u"locked/new.Dat"));
            EXPECT_TRUE(inLocked && inLocked->folder && inLocked->where == PathOf(u"locked") &&
                        inLocked->error == std::errc::permission_denied);
            const auto readOnly = FindWriteObstacle(PathOf(u"ro.Dat"));
            EXPECT_TRUE(readOnly && !readOnly->folder && readOnly->where == PathOf(u"ro.Dat") &&
                        readOnly->error == std::errc::permission_denied);
            // A new name directly in the test folder is writable for the child, so no obstacle is
            // returned.
            EXPECT_FALSE(FindWriteObstacle(PathOf(u"new.Dat")));
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.unprivileged = true});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);
}

TEST_F(Files, AFileIsRemovedOnlyWhenTheUserMayWriteIt) {
    const std::u16string readOnly = PathOf(u"ro.txt");
    const std::u16string writable = PathOf(u"rw.txt");
    ASSERT_TRUE(WriteWholeFile(readOnly, std::vector<uint8_t>{1}));
    ASSERT_TRUE(WriteWholeFile(writable, std::vector<uint8_t>{2}));
    ASSERT_EQ(::chmod(ToUtf8(readOnly).c_str(), 0444), 0);
    test_support::GiveToUnprivilegedChild(folder_);
    const int status = test_support::RunInChild(
        [&] {
            std::error_code error;
            // Unlinking needs only write access to the folder, which the child has. RemoveFile
            // still refuses a file the user may not write.
            EXPECT_FALSE(RemoveFile(readOnly, &error));
            EXPECT_EQ(error, std::errc::permission_denied);
            EXPECT_TRUE(RemoveFile(writable));
            // A second removal of the same file fails with no_such_file_or_directory instead of
            // passing silently.
            EXPECT_FALSE(RemoveFile(writable, &error));
            EXPECT_EQ(error, std::errc::no_such_file_or_directory);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.unprivileged = true});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);
    EXPECT_TRUE(PathExists(readOnly));
    EXPECT_FALSE(PathExists(writable));
}

// A program that was just started ends at SIGXFSZ when a write passes its file-size limit; the
// write has to fail with EFBIG instead, and the program has to go on with the signal neither
// pending nor blocked afterwards.
TEST_F(Files, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    const std::u16string path = PathOf(u"old.Bin");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{1, 2}));
    // Unlike the test with the size limit above, nothing here ignores SIGXFSZ, so the write must
    // keep the signal from ending the child itself.
    const int status = test_support::RunInChild(
        [&] {
            WriteFailure failure;
            EXPECT_FALSE(WriteWholeFile(path, std::vector<uint8_t>(10, 0xAA), failure));
            EXPECT_EQ(failure.step, WriteStep::Write);
            EXPECT_EQ(failure.error, std::errc::file_too_large);
            EXPECT_EQ(failure.bytesWritten, 3u);
            // After the failed write, SIGXFSZ must be neither pending nor blocked, so the program
            // goes on with the signal in its usual state.
            sigset_t pending;
            sigemptyset(&pending);
            ::sigpending(&pending);
            EXPECT_FALSE(sigismember(&pending, SIGXFSZ));
            sigset_t blocked;
            sigemptyset(&blocked);
            ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
            EXPECT_FALSE(sigismember(&blocked, SIGXFSZ));
            // Within the limit the next write goes through.
            EXPECT_TRUE(WriteWholeFile(path, std::vector<uint8_t>{5, 6, 7}));
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.fileSizeLimit = 3});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);
    // The three bytes written within the limit reached the file, and nothing else was left in the
    // folder.
    EXPECT_EQ(ReadWholeFile(path, kLimit), (std::vector<uint8_t>{5, 6, 7}));
    EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
}  // namespace platform
