// The save state stays whole while loads fail and other programs work on the same file.

#include "EditorFixture.h"
#include "fixtures/OtherProgram.h"

#include <QFile>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

SaveStateImage Party(SaveStateKind kind, const char* firstName) {
    SaveStateImage image(kind);
    for (int n = 1; n <= 4; ++n) {
        image.setName(n, n == 1 ? firstName : "Ab" + std::to_string(n))
            .set(n, Field::Job, static_cast<std::uint32_t>(n))
            .set(n, Field::Str, static_cast<std::uint32_t>(10 + n))
            .set(n, Field::Row, 2);
    }
    return image.setParty(Field::Money, 1234);
}

// --- a failed load leaves the last good file current ------------------------------------------

struct FailedLoadCase {
    const char* name;
    // Makes the file the second load is given, from the bytes of a whole save state.
    std::function<std::string(const TempDir& dir, const SaveStateImage& whole)> make;
    bool heldByEmulator;
    const char* message;
};

const FailedLoadCase FailedLoads[] = {
    {"held_by_the_emulator",
     [](const TempDir& dir, const SaveStateImage& whole) {
         return whole.writeTo(dir.file("b.rs0"));
     },
     true, "Cannot open file "},
    {"shorter_than_its_blocks",
     [](const TempDir& dir, const SaveStateImage& whole) {
         Bytes bytes = whole.bytes();
         bytes.resize(static_cast<std::size_t>(FieldOffset(SaveStateKind::Rocknes, Field::Row, 3)));
         WriteFileBytes(dir.file("b.rs0"), bytes);
         return dir.file("b.rs0");
     },
     false, "the file is shorter"},
    {"missing", [](const TempDir& dir, const SaveStateImage&) { return dir.file("b.rs0"); }, false,
     "Cannot open file "},
    {"a_folder",
     [](const TempDir& dir, const SaveStateImage&) {
         std::filesystem::create_directory(dir.file("b.rs0"));
         return dir.file("b.rs0");
     },
     false, "Cannot open file "},
    {"a_fifo",
     [](const TempDir& dir, const SaveStateImage&) {
         ::mkfifo(dir.file("b.rs0").c_str(), 0600);
         return dir.file("b.rs0");
     },
     false, "Cannot open file "},
};

class FailedLoad : public ::testing::TestWithParam<FailedLoadCase> {};

} // namespace

// File A is loaded and edited; the load of B fails. Save and the quick actions still write A, as
// A's kind, and never B; the next Load dialog offers A again.
TEST_P(FailedLoad, SaveAndTheQuickActionsStillWriteTheLastFileLoaded) {
    LoadedState a(Party(SaveStateKind::NESticle, "Orrin"), "a");
    const SaveStateImage bImage = Party(SaveStateKind::Rocknes, "Kael");
    const std::string b = GetParam().make(a.dir, bImage);
    const std::optional<Bytes> bBefore =
        std::filesystem::is_regular_file(b) ? std::optional(ReadFileBytes(b)) : std::nullopt;
    a.editor.edit(1, "txtStr")->setText("77");
    const QStringList pages = a.editor.pageSnapshot();
    {
        std::optional<HeldLock> emulator;
        if (GetParam().heldByEmulator) {
            emulator.emplace(b, LockKind::Flock);
        }
        a.editor.load(QString::fromStdString(b), 3);
    }
    const auto failure = TakeShown();
    ASSERT_EQ(failure.size(), 1);
    EXPECT_TRUE(failure[0].text.contains(GetParam().message)) << failure[0].text.toStdString();
    EXPECT_EQ(a.editor.pageSnapshot(), pages);

    a.save();
    a.editor.click(a.editor.window().cmdMaxMoney);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "Money has been maxed");
    SaveStateImage expected = a.image;
    expected.set(1, Field::Str, 77).setParty(Field::Money, 9999999);
    EXPECT_TRUE(SameBytes(expected.bytes(), a.file()));
    if (bBefore) {
        EXPECT_TRUE(SameBytes(*bBefore, ReadFileBytes(b))) << "the file that failed to load";
    }

    const Editor::Preselection next = a.editor.cancelLoad();
    EXPECT_EQ(next.file, QString::fromStdString(a.path));
    EXPECT_EQ(next.filter, "NESticle Save State (*.st*)");
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, FailedLoad, ::testing::ValuesIn(FailedLoads),
                         [](const auto& info) { return std::string(info.param.name); });
