// FCEUX as the judge: states the real emulator saved of the project's own ROM are loaded, edited
// and saved by the editor, and the emulator loads the result and shows the edited RAM.

#include "EditorFixture.h"
#include "fixtures/Fceux.h"
#include "savestate/FceuxState.h"

#include <QTest>
#include <gtest/gtest.h>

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

void TypeInto(TFlatEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setModified(true);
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
    ASSERT_TRUE(fceux.run(WriteRamScript(RamOf(party)) +
                              "for f = 1, 5 do emu.frameadvance() end\n"
                              "local s = savestate.create('" +
                              luaState + "')\nsavestate.save(s)\nsavestate.persist(s)\n",
                          {"--savestate", "2"}))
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
        ASSERT_TRUE(TakeShown().isEmpty());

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

        const FceuxState edited = FceuxState::Parse(ReadFileBytes(state), state);
        EXPECT_EQ(edited.compressed(), compressed) << "kept in its own form";
        EXPECT_TRUE(SameBytes(RamOf(expected), RamShownByFceux(fceux, dir, state)));
    }
}
