// The real emulators as the judges: states they saved of the project's own ROM are loaded,
// edited and saved by the editor, and the emulator loads the result and shows the edited RAM.

#include "EditorFixture.h"
#include "fixtures/Emulators.h"
#include "savestate/FceuxState.h"
#include "savestate/MednafenState.h"
#include "savestate/RetroArchState.h"
#include "ui/toolkit/ChoiceDialog.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

using namespace fixtures;

namespace {

// A party of distinct values, laid out as the cartridge RAM holds it: a NESticle file begins with
// that RAM, so its first 8 KiB are the RAM the emulator is given.
SaveStateImage KnownParty() {
    SaveStateImage party(SaveStateKind::NESticle);
    const char* const names[] = {"Orrin", "Sefa", "Kael", "Mirela"};
    for (int n = 1; n <= 4; ++n) {
        const auto k = static_cast<std::uint32_t>(n);
        party.setName(n, names[n - 1])
            .set(n, Field::Job, 2 + k)
            .set(n, Field::Level, 10 * k)
            .set(n, Field::Status, 1)
            .set(n, Field::Exp, 1000 * k)
            .set(n, Field::CurHP, 100 * k)
            .set(n, Field::MaxHP, 120 * k)
            .set(n, Field::Str, 20 + k)
            .set(n, Field::Row, n % 2 == 0 ? 3 : 2)
            .set(n, Field::RHand, 36 + k)
            .set(n, Field::RHandNum, 1)
            .set(n, Field::Head, 100 + k)
            .set(n, Field::Lv3MaxMP, 5 + k);
    }
    return party.setParty(Field::Money, 4321).setParty(Field::Capacity, 9);
}

Bytes RamOf(const SaveStateImage& nesticle) {
    return Bytes(nesticle.bytes().begin(), nesticle.bytes().begin() + FceuxState::RamSize);
}

// What FCEUX shows in $6000-$7FFF after it loaded the state in slot 3.
Bytes RamShownByFceux(Fceux& fceux, const TempDir& dir, const std::string& state) {
    std::filesystem::copy_file(state, fceux.slot(3),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string dump = dir.file("ram.bin");
    std::filesystem::remove(dump);
    fceux.forgetBattery();
    const bool ran = fceux.run("for f = 1, 3 do emu.frameadvance() end\n"
                               "local out = io.open('" +
                                   dump +
                                   "', 'wb')\n"
                                   "for a = 0x6000, 0x7FFF do "
                                   "out:write(string.char(memory.readbyte(a))) end\n"
                                   "out:close()\n",
                               {"--loadstate", "3"});
    EXPECT_TRUE(ran) << fceux.output();
    return std::filesystem::exists(dump) ? ReadFileBytes(dump) : Bytes{};
}

// A Lua script that gives FCEUX the party's RAM and saves it as a state into the file.
std::string SaveStateScript(const SaveStateImage& party, const std::string& state) {
    return WriteRamScript(RamOf(party)) +
           "for f = 1, 5 do emu.frameadvance() end\n"
           "local s = savestate.create('" +
           state + "')\nsavestate.save(s)\nsavestate.persist(s)\n";
}

void TypeInto(TFlatEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setModified(true);
}

// Edits a field of every kind on the pages, saves, and runs every quick action; expected takes
// the same changes.
void EditEveryKindOfField(Editor& editor, SaveStateImage& expected) {
    TypeInto(editor.edit(1, "txtName"), "Luneth");
    expected.setName(1, "Luneth");
    editor.box(2, "cbJobs")->setCurrentIndex(9);
    expected.set(2, Field::Job, 9);
    editor.edit(3, "txtLevel")->setText("99");
    expected.set(3, Field::Level, 98);
    editor.edit(4, "txtEXP")->setText("9999999");
    expected.set(4, Field::Exp, 9999999);
    editor.edit(1, "txtMaxHP")->setText("9999");
    expected.set(1, Field::MaxHP, 9999);
    editor.edit(2, "txtStr")->setText("99");
    expected.set(2, Field::Str, 99);
    editor.edit(3, "txtLV8CurMP")->setText("9");
    expected.set(3, Field::Lv8CurMP, 9);
    editor.radio(1, "optBack")->setChecked(true);
    expected.set(1, Field::Row, 3);
    editor.box(4, "cbLHand")->setCurrentIndex(95);
    expected.set(4, Field::LHand, 95);
    editor.edit(4, "txtLHandNum")->setText("7");
    expected.set(4, Field::LHandNum, 7);
    editor.click(editor.window().cmdSave);
    EXPECT_TRUE(TakeShown().isEmpty());

    editor.click(editor.window().cmdMaxMoney);
    editor.click(editor.window().cmdMaxJobsList);
    editor.click(editor.window().cmdMaxCapacity);
    expected.setParty(Field::Money, 9999999)
        .setParty(Field::JobsList, 255)
        .setParty(Field::Capacity, 255);
    for (int n = 1; n <= 4; ++n) {
        editor.window().tabCharacters->setCurrentIndex(n - 1);
        editor.click(qobject_cast<QAbstractButton*>(editor.control(n, "cmdRestoreStatus")));
        expected.set(n, Field::Status, 0);
    }
    EXPECT_EQ(TakeShown().size(), 7) << "each quick action confirmed";
}

} // namespace

// FCEUX saves the known party twice: raw, as a Lua script's state, and compressed, as its own
// slot state at exit. Each is loaded, edited in every kind of field, given every quick action,
// saved, and loaded again by FCEUX, whose RAM then holds exactly the edits.
TEST(Fceux, StatesTheEmulatorSavedAreEditedAndTheEmulatorShowsTheEdits) {
    ASSERT_TRUE(std::filesystem::exists(Fceux::Program))
        << "FCEUX is missing: scripts/setup.sh installs it";
    TempDir dir;
    Fceux fceux(dir);
    const SaveStateImage party = KnownParty();
    const std::string luaState = dir.file("lua-state.fc0");
    ASSERT_TRUE(fceux.run(SaveStateScript(party, luaState), {"--savestate", "2"}))
        << fceux.output();
    const std::string slotState = dir.file("slot-state.fc2");
    std::filesystem::copy_file(fceux.slot(2), slotState);

    Editor reference;
    reference.load(party.writeTo(dir.file("party.st0")), SaveStateKind::NESticle);

    for (const auto& [state, compressed] : {std::pair{luaState, false}, {slotState, true}}) {
        SCOPED_TRACE(state);
        const FceuxState saved = FceuxState::Parse(ReadFileBytes(state), state);
        ASSERT_EQ(saved.compressed(), compressed);

        Editor editor;
        editor.load(state, SaveStateKind::Fceux);
        ASSERT_TRUE(TakeShown().isEmpty());
        EXPECT_EQ(editor.pageSnapshot(), reference.pageSnapshot()) << "every field of every page";

        SaveStateImage expected = party;
        EditEveryKindOfField(editor, expected);

        const FceuxState edited = FceuxState::Parse(ReadFileBytes(state), state);
        EXPECT_EQ(edited.compressed(), compressed) << "kept in its own form";
        EXPECT_TRUE(SameBytes(RamOf(expected), RamShownByFceux(fceux, dir, state)));
    }
}

// The emulator saved over the state after the editor loaded it: a newer state is never
// overwritten by older pages, neither by Save nor by a quick action.
TEST(Fceux, AStateSavedOverSinceItWasLoadedIsNotOverwritten) {
    LoadedState loaded(SaveStateImage(SaveStateKind::Fceux));
    SaveStateImage newer = loaded.image;
    newer.set(2, Field::Vit, 44);
    WriteFileBytes(loaded.path, newer.bytes());
    loaded.editor.edit(1, "txtStr")->setText("99");
    loaded.save();
    loaded.editor.click(loaded.editor.window().cmdMaxMoney);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 2);
    for (const MessageBox::Shown& message : shown) {
        EXPECT_EQ(message.text, QString::fromStdString("The file " + loaded.path +
                                                       " changed since it was loaded; load it "
                                                       "again"));
    }
    EXPECT_TRUE(SameBytes(newer.bytes(), loaded.file()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(loaded.dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

// A compressed state stays compressed, and a Save right after a Load changes no byte of its
// state, however the new stream is packed: not even the row bytes the game does not know (this
// state's RAM holds the background pattern).
TEST(Fceux, ASaveRightAfterLoadKeepsACompressedStateWhole) {
    TempDir dir;
    const std::string path = dir.file("slot.fc2");
    const Bytes original = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/fceux-slot.fc2");
    WriteFileBytes(path, original);
    Editor editor;
    editor.load(path, SaveStateKind::Fceux);
    editor.click(editor.window().cmdSave);
    EXPECT_TRUE(TakeShown().isEmpty());
    const FceuxState saved = FceuxState::Parse(ReadFileBytes(path), path);
    EXPECT_TRUE(saved.compressed());
    const FceuxState expected = FceuxState::Parse(original, path);
    EXPECT_TRUE(SameBytes(expected.body(), saved.body()));
}

namespace {

struct WrongKindCase {
    const char* name;
    SaveStateKind fileKind;
    SaveStateKind chosen;
    const char* message;
};

void PrintTo(const WrongKindCase& c, std::ostream* out) {
    *out << c.name;
}

const WrongKindCase WrongKinds[] = {
    {"fceux_under_nesticle", SaveStateKind::Fceux, SaveStateKind::NESticle,
     "is a save state of FCEUX, not of NESticle; choose its filter"},
    {"fceux_under_rocknes", SaveStateKind::Fceux, SaveStateKind::Rocknes,
     "is a save state of FCEUX, not of Rocknes; choose its filter"},
    {"fceux_under_nesten", SaveStateKind::Fceux, SaveStateKind::NESten,
     "is a save state of FCEUX, not of NESten; choose its filter"},
    {"nesten_under_nesticle", SaveStateKind::NESten, SaveStateKind::NESticle,
     "is a save state of NESten, not of NESticle; choose its filter"},
    {"nesten_under_fceux", SaveStateKind::NESten, SaveStateKind::Fceux,
     "is a save state of NESten, not of FCEUX; choose its filter"},
    {"nesticle_under_fceux", SaveStateKind::NESticle, SaveStateKind::Fceux,
     "is not an FCEUX save state: it does not begin with FCSX"},
};

class WrongKind : public ::testing::TestWithParam<WrongKindCase> {};

} // namespace

// A file that plainly is a state of another kind is refused under the chosen filter, named, and
// left as it is; the pages and the current file stay those of the last load.
TEST_P(WrongKind, IsRefusedAndNamed) {
    LoadedState earlier(SaveStateImage(SaveStateKind::Rocknes), "earlier");
    const SaveStateImage other(GetParam().fileKind);
    const std::string path = other.writeTo(earlier.dir.file("other.state"));
    const QStringList pages = earlier.editor.pageSnapshot();
    earlier.editor.load(path, GetParam().chosen);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(GetParam().message)) << shown[0].text.toStdString();
    EXPECT_EQ(earlier.editor.pageSnapshot(), pages);
    EXPECT_TRUE(SameBytes(other.bytes(), ReadFileBytes(path)));
}

INSTANTIATE_TEST_SUITE_P(Fceux, WrongKind, ::testing::ValuesIn(WrongKinds),
                         [](const auto& test) { return std::string(test.param.name); });

// A damaged state is refused by name, with the file as it was.
TEST(Fceux, ADamagedStateIsRefusedAndLeftAsItWas) {
    TempDir dir;
    Bytes damaged = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/fceux-slot.fc2");
    damaged.resize(damaged.size() - 100);
    const std::string path = dir.file("damaged.fc2");
    WriteFileBytes(path, damaged);
    Editor editor;
    editor.load(path, SaveStateKind::Fceux);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(
        shown[0].text.startsWith(QString::fromStdString(path + " is a damaged FCEUX save state: ")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(SameBytes(damaged, ReadFileBytes(path)));
    EXPECT_EQ(editor.enabledControls(), QStringList({"cmdLoad", "cmdClose", "cmdAbout"}));
}

// Mednafen starts with the known party in its battery file, and at its end saves it in its
// autosave state (gzip). The editor edits that state; Mednafen starts from it and, at its end,
// writes the edited RAM into the battery file.
// The state FCEUX saved is edited and saved, then put back from the window's backups: FCEUX then
// loads exactly the party it saved.
TEST(Fceux, AStatePutBackFromItsBackupIsTheOneTheEmulatorSaved) {
    TempDir dir;
    Fceux fceux(dir);
    const SaveStateImage party = KnownParty();
    const std::string state = dir.file("party.fc0");
    ASSERT_TRUE(fceux.run(SaveStateScript(party, state))) << fceux.output();
    Editor editor;
    editor.load(state, SaveStateKind::Fceux);
    editor.edit(2, "txtStr")->setText("99");
    editor.click(editor.window().cmdSave);
    ASSERT_TRUE(TakeShown().isEmpty());
    ChoiceDialog::setResponder([](const QString&, const QStringList&) { return 0; });
    editor.window().restoreEarlierVersion();
    ChoiceDialog::setResponder({});
    ASSERT_TRUE(TakeShown().isEmpty());
    EXPECT_EQ(editor.text(2, "txtStr"), "22");
    EXPECT_TRUE(SameBytes(RamOf(party), RamShownByFceux(fceux, dir, state)));
}

// FCEUX saves into the slot the window has open: an idle window shows FCEUX's values at once; one
// with an edit asks, and keeps the edit when told to.
TEST(Fceux, ASaveIntoTheOpenSlotIsShownOrAskedAbout) {
    TempDir dir;
    Fceux fceux(dir);
    SaveStateImage party = KnownParty();
    const auto saveSlot = [&](const SaveStateImage& saved) {
        ASSERT_TRUE(
            fceux.run(WriteRamScript(RamOf(saved)) + "for f = 1, 5 do emu.frameadvance() end\n",
                      {"--savestate", "2"}))
            << fceux.output();
    };
    saveSlot(party);
    Editor editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    editor.load(fceux.slot(2), SaveStateKind::Fceux);
    ASSERT_TRUE(TakeShown().isEmpty());
    QTest::qWait(400);

    saveSlot(party.set(2, Field::Str, 55));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 1; }, 10000));
    EXPECT_EQ(editor.text(2, "txtStr"), "55") << "the pages show what FCEUX saved";

    editor.edit(3, "txtInt")->setText("44");
    MessageBox::setNextAnswer(QMessageBox::Ignore);
    saveSlot(party.set(2, Field::Str, 56));
    QVector<MessageBox::Shown> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown += TakeShown();
            return !shown.isEmpty();
        },
        10000));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("was changed by another program")));
    EXPECT_EQ(editor.text(3, "txtInt"), "44");
    EXPECT_EQ(editor.text(2, "txtStr"), "55") << "kept until the player loads again";
    EXPECT_EQ(reloads.count(), 1);
}

TEST(Mednafen, AStateTheEmulatorSavedIsEditedAndTheEmulatorShowsTheEdits) {
    ASSERT_TRUE(std::filesystem::exists(Mednafen::Program))
        << "Mednafen is missing: scripts/setup.sh installs it";
    TempDir dir;
    Mednafen mednafen(dir);
    const SaveStateImage party = KnownParty();
    WriteFileBytes(mednafen.battery(), RamOf(party));
    ASSERT_TRUE(mednafen.run()) << mednafen.output();
    ASSERT_TRUE(std::filesystem::exists(mednafen.autosave())) << mednafen.output();
    const std::string state = dir.file("autosave.mca");
    std::filesystem::copy_file(mednafen.autosave(), state);
    ASSERT_TRUE(MednafenState::Parse(ReadFileBytes(state), state).compressed());

    Editor reference;
    reference.load(party.writeTo(dir.file("party.st0")), SaveStateKind::NESticle);
    Editor editor;
    editor.load(state, SaveStateKind::Mednafen);
    ASSERT_TRUE(TakeShown().isEmpty());
    EXPECT_EQ(editor.pageSnapshot(), reference.pageSnapshot()) << "every field of every page";

    SaveStateImage expected = party;
    EditEveryKindOfField(editor, expected);
    EXPECT_TRUE(MednafenState::Parse(ReadFileBytes(state), state).compressed())
        << "kept in its own form";

    std::filesystem::copy_file(state, mednafen.autosave(),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(mednafen.battery());
    ASSERT_TRUE(mednafen.run()) << mednafen.output();
    EXPECT_TRUE(SameBytes(RamOf(expected), ReadFileBytes(mednafen.battery())));
}

// RetroArch with its Nestopia core is given the known party over its command interface and saves
// it, once plain and once compressed (RZIP); the editor edits each state; RetroArch loads it and
// its cartridge RAM, read back over the interface, holds exactly the edits.
TEST(RetroArch, StatesOfItsNestopiaCoreAreEditedAndTheCoreShowsTheEdits) {
    ASSERT_TRUE(std::filesystem::exists(RetroArch::Program) &&
                std::filesystem::exists(RetroArch::Core))
        << "RetroArch or its Nestopia core is missing: scripts/setup.sh installs them";
    const SaveStateImage party = KnownParty();
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        TempDir dir;
        RetroArch retroarch(dir, compressed);
        ASSERT_TRUE(retroarch.saveWithRam(RamOf(party))) << retroarch.output();
        const std::string state = dir.file("party.state");
        std::filesystem::copy_file(retroarch.state(), state);
        ASSERT_EQ(RetroArchState::Parse(ReadFileBytes(state), state).wrapped(), compressed);

        Editor reference;
        reference.load(party.writeTo(dir.file("party.st0")), SaveStateKind::NESticle);
        Editor editor;
        editor.load(state, SaveStateKind::RetroArch);
        ASSERT_TRUE(TakeShown().isEmpty());
        EXPECT_EQ(editor.pageSnapshot(), reference.pageSnapshot()) << "every field of every page";

        SaveStateImage expected = party;
        EditEveryKindOfField(editor, expected);
        EXPECT_EQ(RetroArchState::Parse(ReadFileBytes(state), state).wrapped(), compressed)
            << "kept in its own form";

        std::filesystem::copy_file(state, retroarch.state(),
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(SameBytes(RamOf(expected), retroarch.loadAndReadRam())) << retroarch.output();
    }
}

// What the FCEUmm core saved of each board, and EmulatorJS's Nestopia state: the window shows
// the party the core's RAM holds, edits every kind of field, and the saved state differs from the
// core's only in that RAM, in the form it came in (the browser suite has the cores load them).
TEST(RetroArch, StatesOfTheCoresInTheBrowserAreEditedInTheirRamAlone) {
    for (const char* name : {"retroarch-fceumm-mmc3.state", "retroarch-fceumm-mmc1-chr-rom.state",
                             "retroarch-fceumm-mmc1-chr-ram.state", "emulatorjs-nestopia.state"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const Bytes original = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + name);
        const std::string state = dir.file(name);
        WriteFileBytes(state, original);
        const RetroArchState before = RetroArchState::Parse(original, state);
        SaveStateImage expected(SaveStateKind::NESticle);
        std::copy(before.ram().begin(), before.ram().end(), expected.bytes().begin());

        Editor reference;
        reference.load(expected.writeTo(dir.file("party.st0")), SaveStateKind::NESticle);
        Editor editor;
        editor.load(state, SaveStateKind::RetroArch);
        ASSERT_TRUE(TakeShown().isEmpty());
        EXPECT_EQ(editor.pageSnapshot(), reference.pageSnapshot()) << "every field of every page";
        EditEveryKindOfField(editor, expected);

        RetroArchState saved = RetroArchState::Parse(ReadFileBytes(state), state);
        EXPECT_TRUE(SameBytes(Bytes(saved.ram().begin(), saved.ram().end()), RamOf(expected)));
        std::copy(before.ram().begin(), before.ram().end(), saved.ram().begin());
        EXPECT_TRUE(SameBytes(saved.Rebuild(), original)) << "no byte outside the RAM changed";
    }
}
