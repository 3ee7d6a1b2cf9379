// The open save state is the one road from shown values to bytes: over a file or over bytes held
// in memory it stores the same bytes, refuses with the same words, and changes nothing that was
// not edited.

#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "layout/Failures.h"
#include "layout/FieldWords.h"
#include "layout/FileReads.h"
#include "layout/KindChoice.h"
#include "layout/OpenSaveState.h"
#include "layout/StateStorage.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

const std::vector<ShownEdit> Edits = {
    {2, Field::Str, "99"},     {1, Field::Name, "Zed"},   {3, Field::Row, "back"},
    {4, Field::Job, "Ninja"},  {1, Field::Level, "50"},   {2, Field::RHand, "Wight Slayer"},
    {1, Field::Money, "5000"}, {4, Field::Lv8MaxMP, "9"}, {3, Field::Exp, "$1F"},
};

// Prepares the plan and commits it; how many fields it wrote.
std::size_t Commit(OpenSaveState& state, const std::vector<ShownEdit>& plan) {
    const auto prepared = state.prepare(plan);
    if (const auto* refusal = std::get_if<Refusal>(&prepared)) {
        ADD_FAILURE() << "refused: " << refusal->why;
        return 0;
    }
    const PreparedChange& change = std::get<PreparedChange>(prepared);
    state.commit(change);
    return change.writes.size();
}

class OpenState : public ::testing::TestWithParam<SaveStateKind> {};

TEST_P(OpenState, InMemoryAndOnDiskStoreTheSameBytes) {
    const SaveStateKind kind = GetParam();
    const Bytes sample = SampleParty(kind).bytes();
    TempDir dir;
    const std::string path = dir.file("party" + ExtensionOf(kind));
    WriteFileBytes(path, sample);

    OpenSaveState onDisk = OpenSaveState::OpenFile(path, kind);
    OpenSaveState inMemory = OpenSaveState::OpenBytes("party", kind, sample);
    EXPECT_EQ(Commit(onDisk, Edits), Edits.size());
    EXPECT_EQ(Commit(inMemory, Edits), Edits.size());

    EXPECT_TRUE(SameBytes(ReadFileBytes(path), inMemory.bytes()));
    EXPECT_TRUE(SameBytes(onDisk.bytes(), inMemory.bytes()));
    for (const ShownEdit& edit : {Edits[0], Edits[3], Edits[6]}) {
        EXPECT_EQ(inMemory.shown(edit.character, edit.field).text, edit.text);
    }
    EXPECT_EQ(inMemory.shown(3, Field::Exp).text, "31");
}

// Every field given back as it shows changes no byte, not even those the pages cannot show as
// they are; a refused value changes none either, and says why.
TEST_P(OpenState, ShownValuesChangeNothingAndARefusalWritesNothing) {
    const SaveStateKind kind = GetParam();
    SaveStateImage party = SampleParty(kind);
    party.set(1, Field::Misc, 218).set(2, Field::Row, 7).set(3, Field::Job, 200);
    party.setNameBytes(4, {0x8A, 0xCD, 0x01, 0x02, 0x03, 0x04});
    const Bytes start = party.bytes();
    OpenSaveState state = OpenSaveState::OpenBytes("party", kind, start);
    std::vector<ShownEdit> asShown;
    for (int n = 1; n <= CharacterCount; ++n) {
        for (const FieldInfo& info : FieldTable) {
            if (info.region != Region::Party && info.field != Field::Status) {
                asShown.push_back({n, info.field, state.shown(n, info.field).text});
            }
        }
    }
    EXPECT_EQ(Commit(state, asShown), 0u);
    EXPECT_TRUE(SameBytes(start, state.bytes()));

    const std::vector<ShownEdit> refused = {{1, Field::Str, "12"}, {2, Field::Str, "300"}};
    const auto prepared = state.prepare(refused);
    ASSERT_TRUE(std::holds_alternative<Refusal>(prepared)) << "300 was stored";
    const Refusal& refusal = std::get<Refusal>(prepared);
    EXPECT_EQ(refusal.why, "'300' is out of range (0 to 255)");
    EXPECT_EQ(refusal.index, 1u);
    EXPECT_EQ(refusal.character, 2);
    EXPECT_EQ(refusal.field, Field::Str);
    EXPECT_TRUE(SameBytes(start, state.bytes()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenState, ::testing::ValuesIn(AllKinds()), [](const auto& test) {
    return std::string(LayoutOf(test.param).emulator);
});

// "Soft" stands at 170 and 218, "GLITCH" at 87 and 165. An entry chosen by its position is that
// entry, even where its name is the one shown; a name alone is the one shown, or else the first.
TEST(OpenState, AnEntryChosenByItsPositionIsThatEntry) {
    struct Case {
        int stored;
        std::string text;
        std::optional<int> entry;
        int after;
    };
    const std::vector<Case> cases = {
        {170, "Soft", 218, 218},  // the second of the name, chosen where the first is stored
        {218, "Soft", 170, 170},  // and back
        {218, "Soft", 218, 218},  // chosen as it is stored: no change
        {218, "Soft", {}, 218},   // the name alone, as shown: no change
        {0, "Soft", {}, 170},     // the name alone, not shown: the first
        {0, "Soft", 87, 170},     // a position of another name goes by the name
        {165, "GLITCH", 87, 87},  // the other duplicate
        {165, "GLITCH", -1, 165}, // no entry selected, the name as shown
    };
    for (const Case& c : cases) {
        SaveStateImage party = SampleParty(SaveStateKind::NESticle);
        party.set(2, Field::Body, static_cast<std::uint32_t>(c.stored));
        OpenSaveState state =
            OpenSaveState::OpenBytes("party", SaveStateKind::NESticle, party.bytes());
        const std::vector<ShownEdit> plan = {{2, Field::Body, c.text, c.entry}};
        const auto prepared = state.prepare(plan);
        ASSERT_TRUE(std::holds_alternative<PreparedChange>(prepared)) << c.text;
        state.commit(std::get<PreparedChange>(prepared));
        EXPECT_EQ(state.party().characters[1].numbers.at(Field::Body), c.after)
            << c.stored << " " << c.text << " " << c.entry.value_or(-9);
        EXPECT_EQ(std::get<PreparedChange>(prepared).writes.size(), c.after == c.stored ? 0u : 1u)
            << c.stored << " " << c.text;
    }
}

// The rules of a plan are the core's, so that every face refuses alike: a field given twice is
// refused (which value would count is no face's to guess), and a quick action whose value the
// field holds already writes nothing, so that a state of today's emulators is not rebuilt for it
// (gzip deflated again, an RZIP wrapping chunked again).
TEST(OpenState, APlanFollowsTheCoresRulesInEveryFace) {
    const std::vector<ShownEdit> twice = {
        {2, Field::Str, "50"}, {1, Field::Money, "10"}, {2, Field::Str, "60"}};
    const auto refused = OpenSaveState::OpenBytes("s.st0", SaveStateKind::NESticle,
                                                  SampleParty(SaveStateKind::NESticle).bytes())
                             .prepare(twice);
    ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
    EXPECT_EQ(std::get<Refusal>(refused).index, 2u);
    EXPECT_EQ(std::get<Refusal>(refused).why, "the field is assigned more than once");
    EXPECT_EQ(Placed(1, Field::Status, "'256' is out of range (0 to 255)"),
              "Character 1, Status: '256' is out of range (0 to 255)")
        << "a field without a box keeps its reason";

    for (const char* data : {"mednafen-auto.mca", "retroarch-rzip.state", "fceux-slot.fc2"}) {
        const Bytes file = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + data);
        const SaveStateKind kind = ChooseKindOfBytes(data, file, std::nullopt, "");
        OpenSaveState state = OpenSaveState::OpenBytes(data, kind, file);
        const int status = state.shown(1, Field::Status).stored;
        const PreparedChange change = state.prepare({1, Field::Status, status, {}});
        EXPECT_TRUE(change.writes.empty()) << data;
        state.commit(change);
        EXPECT_TRUE(SameBytes(state.bytes(), file)) << data << ": rebuilt for nothing";
    }
}

TEST(OpenState, ACharacterThatIsNoneIsRefusedBeforeAnyByte) {
    const Bytes start = SampleParty(SaveStateKind::NESticle).bytes();
    OpenSaveState state = OpenSaveState::OpenBytes("party", SaveStateKind::NESticle, start);
    for (const int character : {0, 5, -1}) {
        const std::vector<ShownEdit> plan = {{1, Field::Str, "12"}, {character, Field::Str, "9"}};
        EXPECT_THROW(state.prepare(plan), ERangeError) << character;
    }
    EXPECT_TRUE(SameBytes(start, state.bytes()));
}

// A face that writes the file itself (the page): the state takes the change once the face says it
// was written, and keeps what the file holds when the write fails; the file must hold what the
// state last knew of it before the write. A quick action waits in the state for the next save.
TEST(OpenState, AFaceThatWritesTheFileItselfIsToldWhatToWriteAndSaysWhenItDid) {
    const Bytes start = SampleParty(SaveStateKind::Fceux).bytes();
    OpenSaveState state = OpenSaveState::OpenBytes("party.fc0", SaveStateKind::Fceux, start);
    const std::vector<ShownEdit> plan = {{2, Field::Str, "99"}};

    const std::string strength = state.shown(2, Field::Str).text;
    const PreparedChange failed = std::get<PreparedChange>(state.prepare(plan));
    state.requireUnchanged(start);
    // ... the browser's write fails: nothing is said, and nothing changed
    EXPECT_EQ(state.bytes(), start);
    EXPECT_EQ(state.shown(2, Field::Str).text, strength);

    const PreparedChange change = std::get<PreparedChange>(state.prepare(plan));
    ASSERT_EQ(change.changes.size(), 1u);
    EXPECT_EQ(change.changes[0].after, "99");
    EXPECT_TRUE(SameBytes(failed.bytes, change.bytes));
    state.written(change);
    EXPECT_EQ(state.shown(2, Field::Str).text, "99");
    EXPECT_EQ(state.savedBytes(), change.bytes);
    EXPECT_THROW(state.requireUnchanged(start), EFileChangedError) << "the file is the old one";
    EXPECT_THROW(state.written(change), EFileChangedError) << "worked out on the old bytes";

    state.commit(state.prepare({1, Field::Money, 9999999, {}}));
    EXPECT_EQ(state.shown(1, Field::Money).text, "9999999");
    EXPECT_EQ(state.savedBytes(), change.bytes) << "the quick action is not written yet";
    state.requireUnchanged(change.bytes);
    const PreparedChange next = std::get<PreparedChange>(state.prepare(std::vector<ShownEdit>{}));
    state.written(next);
    EXPECT_EQ(state.savedBytes(), state.bytes());
    EXPECT_EQ(OpenSaveState::OpenBytes("party.fc0", SaveStateKind::Fceux, state.savedBytes())
                  .shown(1, Field::Money)
                  .text,
              "9999999");
}

// A state too short for its fields is refused in the same words, the file named, whether the
// window or vazode opens the file or the page opens its bytes.
TEST(OpenState, AShortStateIsRefusedInTheSameWordsFromAFileAndFromItsBytes) {
    TempDir dir;
    for (const auto& [kind, size] : {std::pair{SaveStateKind::NESticle, std::size_t{1}},
                                     std::pair{SaveStateKind::NESten, std::size_t{300}},
                                     std::pair{SaveStateKind::Rocknes, std::size_t{0}}}) {
        const Bytes sample = SampleParty(kind).bytes();
        const Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
        const std::string path = dir.file("one" + ExtensionOf(kind));
        WriteFileBytes(path, cut);
        std::string fromFile, fromBytes;
        try {
            OpenSaveState::OpenFile(path, kind);
        } catch (const EReadError& failure) {
            fromFile = failure.what();
        }
        try {
            OpenSaveState::OpenBytes(path, kind, cut);
        } catch (const EReadError& failure) {
            fromBytes = failure.what();
        }
        EXPECT_NE(fromFile.find("Cannot read byte "), std::string::npos) << fromFile;
        EXPECT_NE(fromFile.find(" of file " + path + ": the file is shorter"), std::string::npos);
        EXPECT_EQ(fromBytes, fromFile);
    }
}

TEST(OpenState, BytesOfAnotherKindAreRefusedAsAFileWouldBe) {
    const Bytes fceux = SampleParty(SaveStateKind::Fceux).bytes();
    EXPECT_THROW(OpenSaveState::OpenBytes("party.st0", SaveStateKind::NESticle, fceux),
                 EFormatError);
    EXPECT_THROW(OpenSaveState::OpenBytes("party.mc0", SaveStateKind::Mednafen, fceux),
                 EFormatError);
}

// How an open ends: the state shown, refused as a state of another kind (which the faces offer
// instead), or refused in plain words, a codec's or those that name an emulator of no kind.
struct Opened {
    enum { Shown, OfAnotherKind, Refused } how;
    std::string said;
    std::optional<SaveStateKind> kindItIs;
};

Opened OpenedBy(const std::function<void()>& open) {
    try {
        open();
        return {Opened::Shown, {}, {}};
    } catch (const EAnotherKindError& other) {
        return {Opened::OfAnotherKind, other.what(), other.kindItIs};
    } catch (const EFormatError& failure) {
        return {Opened::Refused, failure.what(), {}};
    }
}

// Opens the bytes as the kind from a file and as held bytes; the two roads end alike, and the file
// keeps every byte.
Opened OpenedAs(const TempDir& dir, const Bytes& bytes, SaveStateKind kind) {
    const std::string path = dir.file("state" + ExtensionOf(kind));
    WriteFileBytes(path, bytes);
    const Opened fromFile = OpenedBy([&] { OpenSaveState::OpenFile(path, kind); });
    const Opened fromBytes = OpenedBy([&] { OpenSaveState::OpenBytes(path, kind, bytes); });
    EXPECT_EQ(fromBytes.how, fromFile.how);
    EXPECT_EQ(fromBytes.said, fromFile.said);
    EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
    return fromFile;
}

std::string SaveStateOf(const std::string& path, std::string_view emulator, SaveStateKind chosen) {
    return path + " is a save state of " + std::string(emulator) + ", not of " +
           std::string(LayoutOf(chosen).emulator);
}

// Each kind's sample opened as every kind: a state that begins with another kind's signature is
// refused naming that kind, one without a signature is left to the chosen kind's codec, and
// NESticle's and Rocknes' files, which have none, cannot be told apart. RetroArch keeps a bare
// Nestopia state as it is.
TEST(OpenState, EachKindsSampleOpenedAsEveryKind) {
    constexpr auto S = Opened::Shown, N = Opened::OfAnotherKind, C = Opened::Refused;
    using K = SaveStateKind;
    // Opened as NESten, NESticle, Rocknes, FCEUX, Mednafen, RetroArch, Nestopia: the table's order.
    const std::pair<SaveStateKind, std::array<decltype(S), KindLayouts.size()>> table[] = {
        {K::NESten, {S, N, N, N, N, N, N}},   {K::NESticle, {C, S, S, C, C, C, C}},
        {K::Rocknes, {C, S, S, C, C, C, C}},  {K::Fceux, {N, N, N, S, N, N, N}},
        {K::Mednafen, {N, N, N, N, S, N, N}}, {K::RetroArch, {N, N, N, N, N, S, N}},
        {K::Nestopia, {N, N, N, N, N, S, S}},
    };
    TempDir dir;
    for (const auto& [sampleKind, outcomes] : table) {
        const Bytes sample = SampleParty(sampleKind).bytes();
        for (std::size_t column = 0; column < KindLayouts.size(); ++column) {
            const SaveStateKind chosen = KindLayouts[column].kind;
            SCOPED_TRACE(std::string(LayoutOf(sampleKind).emulator) + " as " +
                         std::string(LayoutOf(chosen).emulator));
            const Opened opened = OpenedAs(dir, sample, chosen);
            EXPECT_EQ(opened.how, outcomes[column]) << opened.said;
            if (outcomes[column] == N) {
                EXPECT_EQ(opened.kindItIs, sampleKind);
                EXPECT_EQ(opened.said, SaveStateOf(dir.file("state" + ExtensionOf(chosen)),
                                                   LayoutOf(sampleKind).emulator, chosen));
            } else if (outcomes[column] == C) {
                EXPECT_EQ(opened.said.find(" is a save state of "), std::string::npos)
                    << "the codec's words, naming no emulator: " << opened.said;
            }
        }
    }
}

// A state of an emulator the editor has no kind for, or a zlib stream, is refused under every
// kind, whatever its name, naming what it is and offering no kind instead. Each is long enough to
// be read as a NESticle state, which would show nonsense and write into it.
TEST(OpenState, AStateOfNoKindIsRefusedUnderEveryKindNamingWhatItIs) {
    struct NoKind {
        std::string what;
        Bytes bytes;
        std::string_view isOf; // empty: a stream of nothing the editor knows
    };
    std::vector<NoKind> states;
    for (const ForeignSignature& foreign : ForeignSignatures) {
        const ForeignState& state = ForeignStateOf(foreign.emulator);
        ASSERT_TRUE(
            std::equal(foreign.signature.begin(), foreign.signature.end(), state.bytes.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            << foreign.emulator;
        states.push_back({std::string(foreign.emulator), state.bytes, foreign.emulator});
    }
    const Bytes patternless = PatternlessBytes(SaveStateImage::SizeOf(SaveStateKind::NESticle));
    states.push_back({"zlib stream", DeflateAll(patternless, Wrapping::Zlib), {}});
    states.push_back({"zlib stream of a MAME state",
                      DeflateAll(ForeignStateOf("MAME").bytes, Wrapping::Zlib), "MAME"});
    TempDir dir;
    for (const NoKind& state : states) {
        for (const SaveStateKind kind : AllKinds()) {
            SCOPED_TRACE(state.what + " as " + std::string(LayoutOf(kind).emulator));
            const std::string path = dir.file("state" + ExtensionOf(kind));
            const std::string compressed = path +
                                           " is a compressed (zlib) file, not a save state of " +
                                           std::string(LayoutOf(kind).emulator);
            const Opened opened = OpenedAs(dir, state.bytes, kind);
            EXPECT_EQ(opened.how, Opened::Refused);
            EXPECT_EQ(opened.said,
                      state.isOf.empty() ? compressed : SaveStateOf(path, state.isOf, kind));
        }
    }
}

// A compressed file is named as the state it holds where the editor knows that state, a kind or
// not; a compressed state of the chosen kind itself is still none of its states.
TEST(OpenState, ACompressedFileIsNamedAsTheStateItHolds) {
    const Bytes fceux = SampleParty(SaveStateKind::Fceux).bytes();
    const Bytes nesten = SampleParty(SaveStateKind::NESten).bytes();
    const Bytes& mame = ForeignStateOf("MAME").bytes;
    const struct {
        const char* what;
        Bytes file;
        SaveStateKind chosen;
        std::optional<SaveStateKind> kindItIs;
        std::string said; // after the file's name
    } cases[] = {
        {"zlib of FCEUX's", DeflateAll(fceux, Wrapping::Zlib), SaveStateKind::NESticle,
         SaveStateKind::Fceux, " is a save state of FCEUX, not of NESticle"},
        {"zlib of FCEUX's as FCEUX", DeflateAll(fceux, Wrapping::Zlib), SaveStateKind::Fceux,
         std::nullopt, " is a compressed (zlib) file, not a save state of FCEUX"},
        {"gzip of MAME's", DeflateAll(mame, Wrapping::Gzip), SaveStateKind::Rocknes, std::nullopt,
         " is a save state of MAME, not of Rocknes"},
        {"gzip of NESten's as NESten", DeflateAll(nesten, Wrapping::Gzip), SaveStateKind::NESten,
         std::nullopt, " is a compressed (gzip) file, not a save state of NESten"},
    };
    TempDir dir;
    for (const auto& each : cases) {
        const Opened opened = OpenedAs(dir, each.file, each.chosen);
        EXPECT_EQ(opened.how, each.kindItIs ? Opened::OfAnotherKind : Opened::Refused) << each.what;
        EXPECT_EQ(opened.kindItIs, each.kindItIs) << each.what;
        EXPECT_EQ(opened.said, dir.file("state" + ExtensionOf(each.chosen)) + each.said)
            << each.what;
    }
}

// Two bytes that a zlib stream may begin with are no stream where what follows does not inflate:
// the NESticle file that begins with them is read as NESticle's.
TEST(OpenState, AFileThatOnlyBeginsAsAZlibHeaderIsReadAsItsKind) {
    const OpenSaveState sample = OpenSaveState::OpenBytes(
        "party", SaveStateKind::NESticle, SampleParty(SaveStateKind::NESticle).bytes());
    for (const std::uint8_t flags : std::initializer_list<std::uint8_t>{0x01, 0x5E, 0x9C, 0xDA}) {
        SaveStateImage party = SampleParty(SaveStateKind::NESticle);
        party.setBytes(0, {0x78, flags});
        const OpenSaveState state =
            OpenSaveState::OpenBytes("party.st0", SaveStateKind::NESticle, party.bytes());
        EXPECT_TRUE(ShownDifferences(sample, state).empty()) << static_cast<int>(flags);
    }
}

// Every core and form a RetroArch state comes in, opened as the window and vazode open a file:
// the name alone says RetroArch (or NESticle), the state's bytes say RetroArch whatever core wrote
// it, every field shows what the same party shows in any kind, and an edit of fields of every
// width changes only the cartridge RAM, in the state's own form.
TEST(OpenState, RetroArchStatesOfEveryCoreAndFormShowAndStoreTheParty) {
    const Bytes sample = SampleParty(SaveStateKind::NESticle).bytes();
    const Bytes ram(sample.begin(), sample.begin() + 8192);
    const Bytes nestopia = SampleParty(SaveStateKind::Nestopia).bytes();
    const struct {
        const char* name;
        Bytes file;
    } forms[] = {
        {"fceumm_mmc1", RastateOf(FceummCoreState(FceummBoard::Mmc1, ram))},
        {"fceumm_mmc1_chr_ram_rzip",
         RzipOf(RastateOf(FceummCoreState(FceummBoard::Mmc1ChrRam, ram)))},
        {"fceumm_mmc3_bare", FceummCoreState(FceummBoard::Mmc3, ram)},
        {"fceumm_bare_rzip", RzipOf(FceummCoreState(FceummBoard::Mmc1, ram))},
        {"emulatorjs_nestopia", RastateOf(WithPortsRecord(nestopia))},
        {"nestopia_bare_rzip", RzipOf(nestopia)},
    };
    const OpenSaveState party = OpenSaveState::OpenBytes("party", SaveStateKind::NESticle, sample);
    const std::vector<ShownEdit> edits = {{1, Field::Money, "8765432"},
                                          {1, Field::CurHP, "999"},
                                          {2, Field::Str, "77"},
                                          {3, Field::Name, "Quill"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TempDir dir;
        const std::string path = dir.file("save.state");
        WriteFileBytes(path, form.file);
        const SaveStateKind kind = ChooseKind(path, std::nullopt, "name it");
        ASSERT_EQ(kind, SaveStateKind::RetroArch);
        OpenSaveState state = OpenSaveState::OpenFile(path, kind);
        state.keepBackupsIn(std::nullopt);
        EXPECT_TRUE(ShownDifferences(party, state).empty());
        EXPECT_EQ(Commit(state, edits), edits.size());
        const OpenSaveState again = OpenSaveState::OpenFile(path, kind);
        for (const ShownEdit& edit : edits) {
            EXPECT_EQ(again.shown(edit.character, edit.field).text,
                      edit.field == Field::Name ? "Quill " : edit.text);
        }
        const RetroArchState before = RetroArchState::Parse(form.file, "before");
        const RetroArchState after = RetroArchState::Parse(ReadFileBytes(path), "after");
        EXPECT_EQ(after.wrapped(), before.wrapped());
        EXPECT_EQ(after.bare(), before.bare());
        ASSERT_EQ(after.state().size(), before.state().size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.state().size(); ++i) {
            changed += before.state()[i] != after.state()[i];
        }
        std::size_t inRam = 0;
        for (std::size_t i = 0; i < 8192; ++i) {
            inRam += before.ram()[i] != after.ram()[i];
        }
        EXPECT_EQ(changed, inRam) << "every byte that changed is one of the cartridge RAM";
        EXPECT_GT(inRam, 0u);
    }
}

} // namespace

namespace {

// A storage that fails its store as the disk or another program would, and holds what it is told
// another program saved.
class FailingStorage : public StateStorage {
public:
    FailingStorage(std::function<void()> failure, std::optional<PartyRecord> holds)
        : failure_(std::move(failure)), holds_(std::move(holds)) {}
    void requireBeforeWorkingOut(const std::string&, std::span<const ByteSpan>,
                                 std::size_t) const override {}
    std::optional<PartyRecord> store(const std::string&, SaveStateKind, const Bytes&,
                                     const PreparedChange&) override {
        failure_();
        return std::nullopt;
    }
    std::optional<PartyRecord> holdsNow(const std::string&, SaveStateKind) const override {
        return holds_;
    }
    void requireWritable(const std::string&) const override {}

private:
    std::function<void()> failure_;
    std::optional<PartyRecord> holds_;
};

} // namespace

// A store that fails leaves the state as it was, with the storage's words: a full disk, a file
// changed since it was read, and a file written over during the save, after which the state
// shows what the storage holds now.
TEST(OpenState, AFailedStoreLeavesTheStateAsItWasOrAsTheStorageHoldsIt) {
    const Bytes sample = SampleParty(SaveStateKind::Fceux).bytes();
    const ShownEdit money{1, Field::Money, "4242"};
    PartyRecord otherProgram =
        OpenSaveState::OpenBytes("s.fc0", SaveStateKind::Fceux, sample).party();
    otherProgram.party[Field::Money] = 777;
    const struct {
        const char* what;
        std::function<void()> failure;
        std::string said;
        std::string moneyAfter;
    } cases[] = {
        {"a full disk", [] { throw EWriteError::CannotSave("s.fc0", "There is no space left"); },
         "Cannot save file s.fc0: There is no space left", ""},
        {"a file changed since it was read", [] { throw EFileChangedError::SinceLoaded("s.fc0"); },
         "The file s.fc0 changed since it was loaded; load it again", ""},
        {"a file written over during the save", [] { throw EWrittenOverError("s.fc0"); },
         "The file s.fc0 was changed by another program while it was being saved; check it and "
         "save again",
         "777"},
    };
    for (const auto& each : cases) {
        OpenSaveState state =
            OpenSaveState::OpenWith("s.fc0", SaveStateKind::Fceux, sample,
                                    std::make_unique<FailingStorage>(each.failure, otherProgram));
        const std::string moneyBefore = state.shown(1, Field::Money).text;
        const auto prepared = state.prepare({&money, 1});
        ASSERT_TRUE(std::holds_alternative<PreparedChange>(prepared)) << each.what;
        try {
            state.commit(std::get<PreparedChange>(prepared));
            ADD_FAILURE() << each.what << ": the store's failure was not raised";
        } catch (const EVelmoraError& failure) {
            EXPECT_EQ(failure.what(), each.said) << each.what;
        }
        EXPECT_EQ(state.shown(1, Field::Money).text,
                  each.moneyAfter.empty() ? moneyBefore : each.moneyAfter)
            << each.what;
        EXPECT_TRUE(
            SameBytes(state.bytes(), each.moneyAfter.empty() ? sample : otherProgram.loadedFile))
            << each.what;
    }
}
