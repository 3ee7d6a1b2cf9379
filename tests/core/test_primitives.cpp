#include "fixtures/SaveStateBuilder.h"
#include "savestate/Functions.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// A small file of recognisable bytes; large enough for every offset these tests use.
Bytes Background(std::size_t size = 64) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = SaveStateImage::BackgroundByte(i);
    }
    return bytes;
}

// Holds an exclusive lock on a file from a second process, as an emulator would.
class OtherProcessLock {
public:
    explicit OtherProcessLock(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            const char answer = locked ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        char answer = 'n';
        (void)!::read(ready[0], &answer, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        if (answer != 'y') {
            throw std::runtime_error("the second process could not lock " + path);
        }
    }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    ~OtherProcessLock() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

CharTable Glyphs() {
    CharTable table;
    FillCharTable(table);
    return table;
}

// Every routine of the unit, as one call on a file, for tests that hold for all of them.
struct Access {
    const char* name;
    std::function<void(int offset, const std::string& file)> call;
};

const std::vector<Access>& AllAccesses() {
    static const CharTable table = Glyphs();
    static const std::vector<Access> accesses{
        {"ReadByteAt", [](int o, const std::string& f) { ReadByteAt(o, f); }},
        {"ReadWordAt", [](int o, const std::string& f) { ReadWordAt(o, f); }},
        {"ReadTripleAt", [](int o, const std::string& f) { ReadTripleAt(o, f); }},
        {"ReadTextAt",
         [](int o, const std::string& f) {
             std::string text;
             ReadTextAt(o, f, 6, table, text);
         }},
        {"WriteByteAt", [](int o, const std::string& f) { WriteByteAt(o, f, 7); }},
        {"WriteWordAt", [](int o, const std::string& f) { WriteWordAt(o, f, 4660); }},
        {"WriteTripleAt", [](int o, const std::string& f) { WriteTripleAt(o, f, 9999999); }},
        {"WriteTextAt", [](int o, const std::string& f) { WriteTextAt(o, f, 6, "ABC", table); }},
    };
    return accesses;
}

} // namespace

// --- the bytes each writer puts into the file, and what the readers make of them -------------

enum class NumberWidth { Byte = 1, Word = 2, Triple = 3 };

struct NumberWriteCase {
    const char* name;
    NumberWidth width;
    int value;
    Bytes stored; // the bytes at the offset afterwards; empty when nothing may be written
};

class WriterBytes : public ::testing::TestWithParam<NumberWriteCase> {};

TEST_P(WriterBytes, WritesExactlyItsBytesAndReadsThemBack) {
    const NumberWriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("state.st0");
    const int offset = 20;
    Bytes expected = Background();
    WriteFileBytes(path, expected);
    std::copy(c.stored.begin(), c.stored.end(), expected.begin() + offset);

    switch (c.width) {
    case NumberWidth::Byte:
        WriteByteAt(offset, path, c.value);
        break;
    case NumberWidth::Word:
        WriteWordAt(offset, path, c.value);
        break;
    case NumberWidth::Triple:
        WriteTripleAt(offset, path, c.value);
        break;
    }

    EXPECT_TRUE(SameBytes(expected, ReadFileBytes(path)));
    if (!c.stored.empty()) {
        int storedValue = 0;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            storedValue |= c.stored[i] << (8 * i);
        }
        const int read = c.width == NumberWidth::Byte   ? ReadByteAt(offset, path)
                         : c.width == NumberWidth::Word ? ReadWordAt(offset, path)
                                                        : ReadTripleAt(offset, path);
        EXPECT_EQ(read, storedValue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, WriterBytes,
    ::testing::Values(
        NumberWriteCase{"byte_0", NumberWidth::Byte, 0, {0}},
        NumberWriteCase{"byte_255", NumberWidth::Byte, 255, {255}},
        NumberWriteCase{"byte_minus_1_low_byte", NumberWidth::Byte, -1, {255}},
        NumberWriteCase{"byte_minus_9_low_byte", NumberWidth::Byte, -9, {247}},
        NumberWriteCase{"byte_minus_200_low_byte", NumberWidth::Byte, -200, {56}},
        NumberWriteCase{"byte_minus_256_low_byte", NumberWidth::Byte, -256, {0}},
        NumberWriteCase{"byte_256_guarded", NumberWidth::Byte, 256, {}},
        NumberWriteCase{"byte_300_guarded", NumberWidth::Byte, 300, {}},
        NumberWriteCase{"word_4660", NumberWidth::Word, 4660, {0x34, 0x12}},
        NumberWriteCase{"word_255", NumberWidth::Word, 255, {0xFF, 0x00}},
        NumberWriteCase{"word_65535", NumberWidth::Word, 65535, {0xFF, 0xFF}},
        NumberWriteCase{"triple_9999999", NumberWidth::Triple, 9999999, {0x7F, 0x96, 0x98}},
        NumberWriteCase{"triple_256", NumberWidth::Triple, 256, {0x00, 0x01, 0x00}},
        NumberWriteCase{"triple_16777215", NumberWidth::Triple, 16777215, {0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Primitives, ReadersJoinBytesLittleEndian) {
    TempDir dir;
    const std::string path = dir.file("state.ss0");
    WriteFileBytes(path, Bytes{0x7F, 0x96, 0x98, 0x34, 0x12});
    EXPECT_EQ(ReadByteAt(1, path), 0x96);
    EXPECT_EQ(ReadWordAt(3, path), 4660);
    EXPECT_EQ(ReadTripleAt(0, path), 9999999);
    EXPECT_EQ(ReadWordAt(0, path), 0x967F);
}

// --- guards that refuse before any byte is written --------------------------------------------

struct NumberRangeCase {
    const char* name;
    std::function<void(const std::string&)> call;
};

class RangeRefused : public ::testing::TestWithParam<NumberRangeCase> {};

TEST_P(RangeRefused, RaisesAndLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("state.rs0");
    WriteFileBytes(path, Background());
    EXPECT_THROW(GetParam().call(path), ERangeError);
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, RangeRefused,
    ::testing::Values(
        NumberRangeCase{"word_minus_1", [](const std::string& f) { WriteWordAt(4, f, -1); }},
        NumberRangeCase{"word_65536", [](const std::string& f) { WriteWordAt(4, f, 65536); }},
        NumberRangeCase{"triple_minus_1", [](const std::string& f) { WriteTripleAt(4, f, -1); }},
        NumberRangeCase{"triple_16777216",
                        [](const std::string& f) { WriteTripleAt(4, f, 16777216); }},
        NumberRangeCase{"negative_offset_byte_write",
                        [](const std::string& f) { WriteByteAt(-1, f, 1); }},
        NumberRangeCase{"negative_offset_word_write",
                        [](const std::string& f) { WriteWordAt(-2, f, 1); }},
        NumberRangeCase{"negative_offset_read", [](const std::string& f) { ReadByteAt(-1, f); }},
        NumberRangeCase{"negative_offset_word_read",
                        [](const std::string& f) { ReadWordAt(-1, f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Primitives, ByteGuardDoesNotEvenOpenTheFile) {
    TempDir dir;
    const std::string missing = dir.file("missing.st0");
    EXPECT_NO_THROW(WriteByteAt(0, missing, 256));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// --- open failures ------------------------------------------------------------------------------

class EveryAccess : public ::testing::TestWithParam<Access> {};

TEST_P(EveryAccess, MissingFileIsAnOpenFailureNamingItAndIsNotCreated) {
    TempDir dir;
    const std::string missing = dir.file("gone.ss0");
    try {
        GetParam().call(0, missing);
        FAIL() << "no failure raised";
    } catch (const EFOpenError& failure) {
        EXPECT_STREQ(failure.what(), ("Cannot open file " + missing).c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_P(EveryAccess, FileLockedByAnotherProgramIsAnOpenFailureAndStaysUnchanged) {
    TempDir dir;
    const std::string path = dir.file("held.st0");
    WriteFileBytes(path, Background());
    {
        OtherProcessLock emulator(path);
        EXPECT_THROW(GetParam().call(0, path), EFOpenError);
    }
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
    EXPECT_NO_THROW(GetParam().call(0, path)) << "the file is free again once the lock is gone";
}

TEST_P(EveryAccess, AtTheEndOfTheFileFailsNamingFileAndOffsetAndKeepsTheFile) {
    TempDir dir;
    const std::string path = dir.file("short.rs0");
    const Bytes original = Background(10);
    WriteFileBytes(path, original);
    for (const int offset : {10, 11, 500}) {
        try {
            GetParam().call(offset, path);
            ADD_FAILURE() << "no failure at offset " << offset;
        } catch (const EVelmoraError& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(" " + std::to_string(offset) + " "), std::string::npos)
                << message;
            EXPECT_NE(message.find("shorter"), std::string::npos) << message;
        }
    }
    EXPECT_TRUE(SameBytes(original, ReadFileBytes(path)));
}

TEST_P(EveryAccess, LeavesNoFileOpenOnAnyPath) {
    TempDir dir;
    const std::string path = dir.file("state.st0");
    WriteFileBytes(path, Background(10));
    const int before = OpenDescriptorCount();
    for (const int offset : {0, 9, 10}) {
        try {
            GetParam().call(offset, path);
        } catch (const EVelmoraError&) {
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Primitives, EveryAccess, ::testing::ValuesIn(AllAccesses()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Primitives, ReadFailureAtTheEndIsAReadFailure) {
    TempDir dir;
    const std::string path = dir.file("short.st0");
    WriteFileBytes(path, Background(10));
    EXPECT_EQ(ReadByteAt(9, path), SaveStateImage::BackgroundByte(9));
    EXPECT_THROW(ReadByteAt(10, path), EReadError);
    EXPECT_THROW(ReadWordAt(9, path), EReadError) << "second byte lies beyond the end";
    EXPECT_THROW(ReadTripleAt(8, path), EReadError) << "third byte lies beyond the end";
}

// A number that would run over the end is refused whole: no new low byte beside an old high one.
TEST(Primitives, WriteStraddlingTheEndWritesNoHalf) {
    TempDir dir;
    const std::string path = dir.file("short.ss0");
    const Bytes original = Background(10);
    WriteFileBytes(path, original);
    EXPECT_THROW(WriteWordAt(9, path, 4660), EWriteError);
    EXPECT_THROW(WriteTripleAt(8, path, 9999999), EWriteError);
    EXPECT_THROW(WriteTextAt(5, path, 6, "ABC", Glyphs()), EWriteError);
    EXPECT_TRUE(SameBytes(original, ReadFileBytes(path)));
}

// Root may write any file, so the writer runs as an unprivileged user where the tests run as root.
TEST(Primitives, ReadOnlyFileIsAnOpenFailureAndStaysUnchanged) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = dir.file("kept.st0");
    WriteFileBytes(path, Background());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const auto writeFails = [&path] {
        try {
            WriteByteAt(3, path, 1);
        } catch (const EFOpenError& failure) {
            return std::string(failure.what()) == "Cannot open file " + path;
        }
        return false;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(writeFails());
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(dropped && writeFails() ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadByteAt(3, path), SaveStateImage::BackgroundByte(3)) << "readable all the same";
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}
