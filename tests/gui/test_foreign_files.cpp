// Files that are not what the chosen filter says, and files that another program changed after
// the load: the window refuses them and writes nothing.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"
#include "savestate/Zlib.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Drives the editor window through files it must refuse and files it must go on accepting, in
// three parameterized suites. The first writes each table row's bytes to a temporary file and
// loads it as the row's chosen kind. The other two start from a sample party already loaded: one
// replaces the file behind the window and then clicks, the other lets the window write three times
// in a row. The tests collect the messages with TakeShown and then look at the pages, the file on
// disk, or both.
std::string DataFile(const char* name) {
    return std::string(VELMORA_TEST_DATA_DIR) + "/" + name;
}

struct ForeignFile {
    const char* name;
    SaveStateKind chosen;
    // A function rather than the bytes themselves, so data files are read when the case runs and
    // not while the static table is being built.
    std::function<Bytes()> bytes;
    const char* refusal; // after the file's name
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ForeignFile; without it a failing case is printed as raw bytes.
void PrintTo(const ForeignFile& c, std::ostream* out) {
    *out << c.name;
}

// Each refusal is compared as whole text after the path, so a change of wording in the window must
// be made here too. The rows for MAME and for the plain gzip data lack the advice to choose
// another filter.
const ForeignFile ForeignFiles[] = {
    {"random_bytes_as_nesten", SaveStateKind::NESten, [] { return PatternlessBytes(30000); },
     " is not a NESten save state: it does not begin with SNSS"},
    {"gzip_mednafen_state_as_nesticle", SaveStateKind::NESticle,
     [] { return ReadFileBytes(DataFile("mednafen-auto.mca")); },
     " is a save state of Mednafen, not of NESticle; choose its filter"},
    {"gzip_mednafen_state_as_rocknes", SaveStateKind::Rocknes,
     [] { return ReadFileBytes(DataFile("mednafen-auto.mca")); },
     " is a save state of Mednafen, not of Rocknes; choose its filter"},
    {"rzip_retroarch_state_as_nesticle", SaveStateKind::NESticle,
     [] { return ReadFileBytes(DataFile("retroarch-rzip.state")); },
     " is a save state of RetroArch, not of NESticle; choose its filter"},
    {"gzip_of_something_else_as_rocknes", SaveStateKind::Rocknes,
     [] { return DeflateAll(PatternlessBytes(30000), Wrapping::Gzip); },
     " is a compressed (gzip) file, not a save state of Rocknes"},
    {"mame_state_as_nesticle", SaveStateKind::NESticle, [] { return ForeignStateOf("MAME").bytes; },
     " is a save state of MAME, not of NESticle"},
    {"nesten_state_as_nesticle", SaveStateKind::NESticle,
     [] { return SampleParty(SaveStateKind::NESten).bytes(); },
     " is a save state of NESten, not of NESticle; choose its filter"},
};

class ForeignFileLoad : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignFileLoad, IsRefusedNamingWhatItIsAndNothingChanges) {
    const TempDir dir;
    const std::string path = dir.file("state.bin");
    const Bytes bytes = GetParam().bytes();
    WriteFileBytes(path, bytes);
    Editor editor;
    // Taken before any load, so the later comparison shows that the refused load left the pages of
    // a fresh window alone.
    const QStringList pages = editor.pageSnapshot();
    editor.load(path, GetParam().chosen);
    const auto shown = TakeShown();
    // Stops the test here when nothing was shown, before shown[0] is indexed.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QString::fromStdString(path + GetParam().refusal));
    EXPECT_EQ(editor.pageSnapshot(), pages);
    EXPECT_FALSE(editor.window().cmdSave->isEnabled()) << "nothing to save into";
    EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ForeignFileLoad, ::testing::ValuesIn(ForeignFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// --- another program's change since the load ----------------------------------------------------

struct AfterLoad {
    const char* name;
    std::function<void(Editor&)> click;
};

const AfterLoad Clicks[] = {
    {"save",
     [](Editor& editor) {
         // Typed before the click so that the test can check afterwards that a refused Save leaves
         // 99 on the page.
         editor.edit(1, "txtStr")->setText("99");
         editor.click(editor.window().cmdSave);
     }},
    {"max_money", [](Editor& editor) { editor.click(editor.window().cmdMaxMoney); }},
    {"restore_status_2",
     [](Editor& editor) {
         // Tab indexes count from 0 while the fixture's characters count from 1, so index 1 goes
         // with control(2, ...).
         editor.window().tabCharacters->setCurrentIndex(1);
         editor.click(qobject_cast<QAbstractButton*>(editor.control(2, "cmdRestoreStatus")));
     }},
};

struct InPlaceCase {
    SaveStateKind kind;
    AfterLoad click;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) {
    *out << LayoutOf(c.kind).emulator << "_" << c.click.name;
}

// Pairs each kind with each click: with three clicks, every kind adds three cases.
std::vector<InPlaceCase> InPlaceCases() {
    std::vector<InPlaceCase> cases;
    for (const SaveStateKind kind : AllKinds()) {
        for (const AfterLoad& click : Clicks) {
            cases.push_back({kind, click});
        }
    }
    return cases;
}

class ChangedSinceLoad : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(ChangedSinceLoad, IsNotWrittenOverAndThePagesKeepWhatWasTyped) {
    LoadedState loaded(SampleParty(GetParam().kind));
    // As an emulator saving into the same file would: another value, the same size.
    SaveStateImage theirs = loaded.image;
    // Changes a copy, one character's field and one of the party's; as the size stays equal, a
    // check of length alone would miss it.
    theirs.set(3, Field::Agi, 7).setParty(Field::Capacity, 3);
    // Has to come between the load and the click: written earlier, these bytes would simply be
    // what the window loaded.
    WriteFileBytes(loaded.path, theirs.bytes());
    GetParam().click.click(loaded.editor);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QString::fromStdString("The file " + loaded.path +
                                                    " changed since it was loaded; load it again"));
    // Compared with the other program's bytes, not the loaded image, so both an overwrite and a
    // partial write fail.
    EXPECT_TRUE(SameBytes(theirs.bytes(), loaded.file()));
    // The other clicks type nothing, so only the Save case has text to look for.
    if (std::string(GetParam().click.name) == "save") {
        EXPECT_EQ(loaded.editor.text(1, "txtStr"), "99");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangedSinceLoad, ::testing::ValuesIn(InPlaceCases()),
                         [](const auto& test) {
                             return std::string(LayoutOf(test.param.kind).emulator) + "_" +
                                    test.param.click.name;
                         });

class OwnWrites : public ::testing::TestWithParam<SaveStateKind> {};

// The editor's own writes are no change of another program's: a quick action, then a Save, then
// another quick action all land.
TEST_P(OwnWrites, AreExpectedByTheNextWrite) {
    LoadedState loaded(SampleParty(GetParam()));
    Editor& editor = loaded.editor;
    editor.click(editor.window().cmdMaxMoney);
    editor.edit(2, "txtVit")->setText("42");
    loaded.save();
    editor.click(editor.window().cmdMaxCapacity);
    const auto shown = TakeShown();
    // Two messages for three writes: the Save in the middle must add none. The size is checked
    // before shown[1] is read for the failure text.
    ASSERT_EQ(shown.size(), 2) << (shown.size() > 1 ? shown[1].text.toStdString() : "");
    EXPECT_EQ(shown[0].text, "Money has been maxed");
    EXPECT_EQ(shown[1].text, "Capacity has been maxed");
    SaveStateImage expected = loaded.image;
    // All three writes are stacked on the image as first loaded, so a later write that put back
    // old values would lose an earlier one and fail.
    expected.setParty(Field::Money, 9999999).set(2, Field::Vit, 42).setParty(Field::Capacity, 255);
    // For these kinds the bytes are not compared. A second window loads the file instead, so the
    // 42 must come from disk and must have outlasted the capacity write that followed it.
    if (RebuiltWhole(GetParam())) {
        Editor again;
        again.load(loaded.path, GetParam());
        EXPECT_EQ(again.text(2, "txtVit"), "42");
    } else {
        EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnWrites, ::testing::ValuesIn(AllKinds()), [](const auto& test) {
    return std::string(LayoutOf(test.param).emulator);
});

} // namespace
