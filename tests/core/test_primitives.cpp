/*
 * Checks the routines that read and write one-, two- and three-byte numbers and fixed-width text
 * at an offset in a file on disk. The usual path is to write a known background pattern into a
 * temporary directory, make one call, then compare the whole file, so a stray byte shows as
 * clearly as a wrong one. Tests that hold for each routine draw their calls from one shared table,
 * while number limits and kinds of lock have case tables of their own. Besides stored values, the
 * tests pin down which failure type is raised, several exact messages, and that a refused write
 * leaves the file as it was.
 */
#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "savestate/Functions.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// A small file of recognisable bytes; large enough for every offset these tests use.
Bytes Background(std::size_t size = 64) {
    // Each byte depends on its position, so the result for a smaller size is a prefix of the
    // result for a larger one, and a test can rebuild the expected contents instead of keeping a
    // copy.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = SaveStateImage::BackgroundByte(i);
    }
    return bytes;
}

// Counts the entries of this process's descriptor directory. The iterator has a descriptor of its
// own open while it runs, so the figure is one too high; only the difference between two calls
// means anything.
int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Every routine of the unit, as one call on a file, for tests that hold for all of them.
struct Access {
    // Becomes part of the generated test name, so within a suite it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    std::function<void(int offset, const std::string& file)> call;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const Access& c, std::ostream* out) {
    *out << c.name;
}

// Builds the list once, on the first call, and hands out the same vector afterwards. The glyph
// table is static too, because the lambdas use it without capturing it and run long after this
// function has returned. The values written fit their widths, so a failure seen through this table
// comes from the file or the offset and not from the number.
const std::vector<Access>& AllAccesses() {
    static const GlyphTable table = Glyphs();
    static const std::vector<Access> accesses{
        {"ReadByteAt", [](int o, const std::string& f) { ReadByteAt(o, f); }},
        {"ReadWordAt", [](int o, const std::string& f) { ReadWordAt(o, f); }},
        {"ReadTripleAt", [](int o, const std::string& f) { ReadTripleAt(o, f); }},
        {"ReadTextAt",
         [](int o, const std::string& f) {
             // The text read is dropped, since the tests using this table look only at whether the
             // call fails and what it leaves behind.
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

// One write and its expected effect. Value and stored bytes are given separately because they can
// disagree: a byte write of -9 stores 247.
struct NumberWriteCase {
    const char* name;
    NumberWidth width;
    int value;
    Bytes stored; // the bytes at the offset afterwards; empty when nothing may be written
};

void PrintTo(const NumberWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriterBytes : public ::testing::TestWithParam<NumberWriteCase> {};

// Patches the expected bytes into a copy of the background and compares the whole file, which
// proves both the bytes written and that their neighbours were left alone. The value is then read
// back with the reader of the same width.
TEST_P(WriterBytes, WritesExactlyItsBytesAndReadsThemBack) {
    const NumberWriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("state.st0");
    const int offset = 20;
    Bytes expected = Background();
    WriteFileBytes(path, expected);
    // With an empty list this copies nothing, so the guarded cases expect the plain background.
    // Offset 20 leaves room on both sides of even a three-byte number in the 64-byte file.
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
    // After a guarded write the offset still holds background bytes, so there is no stored number
    // to read back.
    if (!c.stored.empty()) {
        // Rebuilds the number from the stored bytes, lowest first: 0x34 | 0x12 << 8 gives 4660.
        // The comparison uses this and not the value passed in, because a negative byte value
        // reads back as its low byte.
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

// A byte write keeps the low eight bits of a negative value, so -200 becomes 256 - 200 = 56 and
// -256 becomes 0, while 256 and above is dropped without an exception. For the wider numbers the
// cases include the largest that fit, 65535 and 16777215. The number 9999999 is 0x98967F, hence
// stored as 7F 96 98.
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
    [](const auto& test) { return std::string(test.param.name); });

// Works on hand-written bytes, without any writer, so that a byte order wrong in the same way in
// readers and writers cannot cancel out. Offset 3 also shows that a word may start at an odd
// position.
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

void PrintTo(const NumberRangeCase& c, std::ostream* out) {
    *out << c.name;
}

class RangeRefused : public ::testing::TestWithParam<NumberRangeCase> {};

// The file exists and is long enough, so the only thing to refuse is the number or the negative
// offset. Comparing the file afterwards catches a writer that stores a first byte before it
// checks.
TEST_P(RangeRefused, RaisesAndLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("state.rs0");
    WriteFileBytes(path, Background());
    EXPECT_THROW(GetParam().call(path), ERangeError);
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

// The limits are tried one step outside: 65536 is 2 to the 16th and 16777216 is 2 to the 24th. The
// byte writer appears only with a bad offset, because an unfitting byte value raises nothing.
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
    [](const auto& test) { return std::string(test.param.name); });

// Any open of a missing file raises an open failure, so silence here proves that the value is
// checked first.
TEST(Primitives, ByteGuardDoesNotEvenOpenTheFile) {
    TempDir dir;
    const std::string missing = dir.file("missing.st0");
    EXPECT_NO_THROW(WriteByteAt(0, missing, 256));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// --- open failures ------------------------------------------------------------------------------

class EveryAccess : public ::testing::TestWithParam<Access> {};

// The message is compared as a whole, so its wording is part of what callers may rely on. The last
// check matters for the writers, which must not open the file in a mode that creates it.
TEST_P(EveryAccess, MissingFileIsAnOpenFailureNamingItAndIsNotCreated) {
    TempDir dir;
    const std::string missing = dir.file("gone.ss0");
    try {
        GetParam().call(0, missing);
        FAIL() << "no failure raised";
    } catch (const EFOpenError& failure) {
        EXPECT_STREQ(failure.what(), ("Cannot open file " + missing + ": no such file").c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_P(EveryAccess, FileLockedByAnotherProgramIsAnOpenFailureAndStaysUnchanged) {
    TempDir dir;
    const std::string path = dir.file("held.st0");
    WriteFileBytes(path, Background());
    {
        // The lock lives as long as this object, so the inner block decides when the file becomes
        // free again. The lock tests further down expect EFOpenError for the same kind of lock, so
        // the busy failure has to remain catchable as an open failure.
        const HeldLock emulator(path, LockKind::Flock);
        try {
            GetParam().call(0, path);
            ADD_FAILURE() << "the held file was accessed";
        } catch (const EFileBusyError& failure) {
            EXPECT_STREQ(failure.what(), ("Cannot open file " + path +
                                          ": another program holds it; close it there or try "
                                          "again")
                                             .c_str());
        }
    }
    // This comparison has to come before the next call, which succeeds and, for a writer, changes
    // the file.
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
    EXPECT_NO_THROW(GetParam().call(0, path)) << "the file is free again once the lock is gone";
}

TEST_P(EveryAccess, AtTheEndOfTheFileFailsNamingFileAndOffsetAndKeepsTheFile) {
    TempDir dir;
    const std::string path = dir.file("short.rs0");
    const Bytes original = Background(10);
    WriteFileBytes(path, original);
    // In a file of ten bytes the last valid offset is 9, so 10 is the first position outside. The
    // base class is caught because readers and writers raise different types for this.
    for (const int offset : {10, 11, 500}) {
        try {
            GetParam().call(offset, path);
            ADD_FAILURE() << "no failure at offset " << offset;
        } catch (const EVelmoraError& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            // The blanks around the number keep 10 from matching inside a longer number.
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
    // Taken after the directory and file are set up, so whatever the fixtures keep open is in both
    // counts.
    const int before = OpenDescriptorCount();
    // Covers three ways out of a call on ten bytes: 0 succeeds, 9 succeeds for a single byte but
    // runs over the end for anything wider, and 10 fails for all. Whether a call throws does not
    // matter here, only that its descriptor is closed.
    for (const int offset : {0, 9, 10}) {
        try {
            GetParam().call(offset, path);
        } catch (const EVelmoraError&) {
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// A FIFO would block the open until a writer came, freezing the window; a folder or a device
// is no save state. Each is refused at once with the open failure. The call runs in a child
// process, so that a blocking open ends the test instead of hanging it.
TEST_P(EveryAccess, AnythingButARegularFileIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.ss0");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.st0");
    std::filesystem::create_directory(folder);
    // Opening a pipe can block, and /dev/zero would open and deliver bytes without end, so neither
    // can be left to fail by itself. The refusal must come from a check of the file type.
    for (const std::string& path : {fifo, folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // An exception cannot cross from the child process to the test, so each outcome is turned
        // into a number: 0 stands for the right failure with the right message. A run that exceeds
        // the time limit yields no number and so differs from 0 as well.
        const auto refused = RunBounded(
            [&] {
                try {
                    GetParam().call(0, path);
                } catch (const EFOpenError& failure) {
                    const std::string reason =
                        path == folder ? "it is a folder" : "it is not a regular file";
                    return std::string(failure.what()) == "Cannot open file " + path + ": " + reason
                               ? 0
                               : 2;
                } catch (...) {
                    return 3;
                }
                return 1;
            },
            std::chrono::seconds(5));
        EXPECT_EQ(refused, 0) << "1: not refused, 2: another message, 3: another failure, "
                                 "none: still blocked after 5 s";
    }
}

// Another program's lock of any kind stops every read and write, and a lock held only for a
// moment is waited for instead of failing the cycle.
struct LockCase {
    LockKind kind;
    std::function<void(const std::string&)> call;
    const char* name;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << NameOf(c.kind) << "_" << c.name;
}

class EveryLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(EveryLock, HeldStopsTheAccessAndTheFileStaysUnchanged) {
    TempDir dir;
    const std::string path = dir.file("held.ss0");
    WriteFileBytes(path, Background());
    {
        const HeldLock emulator(path, GetParam().kind);
        EXPECT_THROW(GetParam().call(path), EFOpenError);
    }
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

// The clock starts before the lock is taken, so the measured time covers the whole 250 ms hold.
// The bound of 200 ms leaves some slack, yet a call that ignored the lock would normally return
// far sooner.
TEST_P(EveryLock, HeldForAMomentIsWaitedFor) {
    TempDir dir;
    const std::string path = dir.file("busy.ss0");
    WriteFileBytes(path, Background());
    const auto start = std::chrono::steady_clock::now();
    const HeldLock emulator(path, GetParam().kind, std::chrono::milliseconds(250));
    EXPECT_NO_THROW(GetParam().call(path));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// Pairs each kind of lock with one read and one write. On Linux, flock locks and fcntl locks do
// not see each other, so a check for one says nothing about the other. The shared PosixRead lock
// must stop even a read.
INSTANTIATE_TEST_SUITE_P(
    Primitives, EveryLock, ::testing::ValuesIn([] {
        std::vector<LockCase> cases;
        for (const LockKind kind :
             {LockKind::Flock, LockKind::PosixWrite, LockKind::PosixRead, LockKind::OfdWrite}) {
            cases.push_back({kind, [](const std::string& f) { ReadByteAt(1, f); }, "read"});
            cases.push_back({kind, [](const std::string& f) { WriteWordAt(1, f, 4660); }, "write"});
        }
        return cases;
    }()),
    [](const auto& test) { return std::string(NameOf(test.param.kind)) + "_" + test.param.name; });

// While a program looks at this process's open files, the lock of a closed cycle can outlive
// its close for a moment; the next cycle must wait for it, not fail.
TEST(Primitives, CyclesHoldWhileAnotherProgramWatchesTheOpenFiles) {
    TempDir dir;
    const std::string path = dir.file("watched.st0");
    WriteFileBytes(path, Background());
    const OpenFilesWatcher watcher(::getpid());
    int failures = 0;
    std::string first;
    // Even rounds read and odd rounds write, moving through the 64 bytes. A write puts back the
    // byte that belongs there, for example round 65 writes the background byte of offset 1, so the
    // final comparison holds however many rounds have run.
    for (int i = 0; i < 20000; ++i) {
        try {
            if (i % 2 == 0) {
                ReadByteAt(i % 64, path);
            } else {
                WriteByteAt(i % 64, path,
                            SaveStateImage::BackgroundByte(static_cast<std::size_t>(i % 64)));
            }
        } catch (const EVelmoraError& failure) {
            // Counting goes on after a failure, but only the first message is kept for the report.
            if (failures++ == 0) {
                first = failure.what();
            }
        }
    }
    EXPECT_EQ(failures, 0) << first;
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

// Save and the quick actions ask for reading and writing before their first byte: a file they
// could write but not read back is refused with nothing written.
TEST(Primitives, AFileThatCannotBeReadFailsTheReadWriteCheck) {
    TempDir dir;
    // Opens the directory to all, so that the unprivileged user can reach the file and only the
    // file's own permissions decide the result.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = dir.file("writeonly.ss0");
    WriteFileBytes(path, Background());
    std::filesystem::permissions(path, std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write);
    // Bytes 0 to 7 lie well inside the 64-byte file, so the span gives no reason to refuse.
    // Returning false when nothing was thrown makes a missing refusal fail the test.
    EXPECT_TRUE(AsUnprivilegedUser([&path] {
        try {
            RequireInsideFile(0, 8, path, FileAccess::ReadWrite);
        } catch (const EFOpenError& failure) {
            return std::string(failure.what()) ==
                   "Cannot open file " + path + ": permission denied";
        }
        return false;
    }));
    // The counterpart to the check above: same file, same span, but asking only to write. It shows
    // that the refusal came from the missing right to read.
    EXPECT_TRUE(AsUnprivilegedUser([&path] {
        RequireInsideFile(0, 8, path, FileAccess::Write);
        return true;
    })) << "writing alone is allowed";
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

// Runs each EveryAccess test once for each entry of the table, so a new routine is covered by all
// of them as soon as it is added there.
INSTANTIATE_TEST_SUITE_P(Primitives, EveryAccess, ::testing::ValuesIn(AllAccesses()),
                         [](const auto& test) { return std::string(test.param.name); });

// Offset 9 is the last byte of the file. A word at 9 needs bytes 9 and 10, and a triple at 8 needs
// 8 to 10, so both begin inside the file and must still fail as a whole.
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
    // Here byte 9 would fit and byte 10 would not, so a writer going byte by byte would already
    // have changed the file when it noticed the end.
    EXPECT_THROW(WriteWordAt(9, path, 4660), EWriteError);
    EXPECT_THROW(WriteTripleAt(8, path, 9999999), EWriteError);
    // The field width counts, not the length of the text: three letters from offset 5 would end at
    // 7, but six bytes reach offset 10, one past the end.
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
    // True only for an open failure with exactly this message; a write that goes through yields
    // false.
    const auto writeFails = [&path] {
        try {
            WriteByteAt(3, path, 1);
        } catch (const EFOpenError& failure) {
            return std::string(failure.what()) ==
                   "Cannot open file " + path + ": permission denied";
        }
        return false;
    };
    EXPECT_TRUE(AsUnprivilegedUser(writeFails));
    EXPECT_EQ(ReadByteAt(3, path), SaveStateImage::BackgroundByte(3)) << "readable all the same";
    EXPECT_TRUE(SameBytes(Background(), ReadFileBytes(path)));
}

// Positions are computed in 64 bits: a number or a name whose last byte would lie beyond the
// largest offset is refused before its first byte, and no message shows a negative offset. The
// files are sparse, so they take no room on the disk.
TEST(Primitives, ASpanPassingTheLargestOffsetIsRefusedBeforeItsFirstByte) {
    constexpr int Last = std::numeric_limits<int>::max();
    // These calls ignore the offset they are given, since each needs its own start to pass the
    // limit. A word at Last and a triple at Last - 1 both end at Last + 1, as do six bytes of text
    // read from Last - 4; the text write from Last - 2 ends at Last + 3.
    const std::vector<Access> spans{
        {"WriteWordAt", [](int, const std::string& f) { WriteWordAt(Last, f, 4660); }},
        {"WriteTripleAt", [](int, const std::string& f) { WriteTripleAt(Last - 1, f, 9999999); }},
        {"WriteTextAt",
         [](int, const std::string& f) { WriteTextAt(Last - 2, f, 6, "ABC", Glyphs()); }},
        {"ReadWordAt", [](int, const std::string& f) { ReadWordAt(Last, f); }},
        {"ReadTripleAt", [](int, const std::string& f) { ReadTripleAt(Last - 1, f); }},
        {"ReadTextAt",
         [](int, const std::string& f) {
             std::string text;
             ReadTextAt(Last - 4, f, 6, Glyphs(), text);
         }},
    };
    TempDir dir;
    // A file of 2 to the 31st bytes ends exactly at the largest offset. In the one 16 bytes longer
    // the positions past the limit really exist, so a check against the file size alone would let
    // the calls through.
    for (const long long size : {(1LL << 31), (1LL << 31) + 16}) {
        const std::string path = dir.file("huge" + std::to_string(size) + ".st0");
        const int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        // Marks the last three reachable bytes, Last - 2 to Last, so that the first half of a
        // refused write would be visible.
        const unsigned char tail[3] = {0x5A, 0x5B, 0x5C};
        ASSERT_EQ(::pwrite(fd, tail, 3, Last - 2), 3);
        for (const Access& span : spans) {
            // The brackets make the first addition join a std::string; without them two plain
            // character pointers would be added, which does not compile.
            SCOPED_TRACE(span.name + (" on " + std::to_string(size) + " bytes"));
            try {
                span.call(0, path);
                ADD_FAILURE() << "not refused";
            } catch (const ERangeError& failure) {
                // In 32 bits, Last + 1 would typically wrap round to -2147483648, so a minus sign
                // in the message would give away a position computed too narrowly.
                EXPECT_EQ(std::string(failure.what()).find('-'), std::string::npos)
                    << failure.what();
            } catch (const EVelmoraError& failure) {
                ADD_FAILURE() << "another failure: " << failure.what();
            }
            unsigned char now[3] = {};
            // Reads through the test's own descriptor, so the check does not depend on the
            // routines being tested.
            ASSERT_EQ(::pread(fd, now, 3, Last - 2), 3);
            EXPECT_EQ(Bytes(now, now + 3), Bytes(tail, tail + 3));
        }
        // Expects the third marker byte, which sits at Last. This keeps the limit from being drawn
        // one position too low.
        EXPECT_EQ(ReadByteAt(Last, path), 0x5C) << "the largest offset itself is in reach";
        ::close(fd);
    }
}
