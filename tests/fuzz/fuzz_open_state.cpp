// The open save state over any bytes of any kind, with a plan made from the input: a state it
// opens shows every field; a plan it refuses changes no byte; a plan it stores reads back as the
// preview of its changes said, and changes no other field; a quick action reads back its value.
//
// The input is a state followed by the bytes that make the plan (OpenStateInput.h), so that the
// samples with a plan after them are seeds that open.

#include "OpenStateInput.h"
#include "Require.h"
#include "layout/FieldTable.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"
#include "layout/SaveStateKind.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

using fuzz::PlanBytes;

// The low three bits give the length, 0 to 7, so a name can run one past the six codes a stored
// name has. Each glyph is picked by the bits left after a shift of 3, 7, 11 and so on, at most 27,
// which stays inside the 32 bits. With bits 11 the length is 3, the first glyph is 11 >> 3 = 1, a
// Z, and the other two shifts give 0: "ZAA".
std::string NameOfGlyphs(std::uint32_t bits) {
    static constexpr std::string_view Glyphs = "AZaz09!? il-";
    std::string name;
    for (int i = 0; i < static_cast<int>(bits % 8); ++i) {
        name += Glyphs[(bits >> (3 + 4 * i)) % Glyphs.size()];
    }
    return name;
}

// Takes its bytes in a fixed order: character, field, mode, then the value. The plan in
// make_seeds.cpp is written in that order, so a read added or moved here changes what the seeds
// mean.
ShownEdit EditFrom(PlanBytes& plan) {
    const int character = plan.next() % (CharacterCount + 2); // 0 and 5 are no character
    const FieldInfo& info = FieldTable[plan.next() % FieldTable.size()];
    const std::uint8_t mode = plan.next();
    const std::uint32_t value = plan.next32();
    ShownEdit edit{character, info.field, {}};
    // The top bit of mode is tested again in case 2, so a byte can choose both: 0x80 is 128, and
    // 128 % 6 = 2 takes the list case with an entry number set, while 0x02 takes it without one.
    switch (mode % 6) {
    case 0:
        // The signed cast gives negative texts too: 0xFFFFFFFF becomes "-1".
        edit.text = std::to_string(static_cast<std::int32_t>(value));
        break;
    case 1:
        // 0 to 299 lies on both sides of 255, the most one byte holds.
        edit.text = std::to_string(value % 300);
        break;
    case 2:
        if (info.shown == Shown::ListEntry) {
            const auto entries = EntriesOf(info.field);
            // One more choice than there are entries: the extra one gives an empty text, and the
            // divisor is never zero.
            const std::size_t at = value % (entries.size() + 1);
            edit.text = at < entries.size() ? std::string(entries[at]) : std::string();
            if ((mode & 0x80) != 0) {
                // Runs from -1 to 258 and is drawn from the upper half of the value, so the number
                // need not agree with the text picked above.
                edit.entry = static_cast<int>(value >> 16) % 260 - 1;
            }
        } else {
            edit.text = (value & 1) != 0 ? "front" : "Back";
        }
        break;
    case 3:
        edit.text = NameOfGlyphs(value);
        break;
    case 4:
        // Up to four raw bytes of the value. The length is passed explicitly, so zero bytes stay
        // in the text instead of ending it.
        edit.text = std::string(reinterpret_cast<const char*>(&value), value % 5);
        break;
    default:
        edit.text = "$" + std::to_string(value % 0x1000000);
        break;
    }
    return edit;
}

using Shown = std::map<std::pair<int, Field>, std::string>;

// The return type is the map declared just above, which hides the Shown that EditFrom tests for
// ListEntry; EditFrom has to stay above that alias. Fields of the party are kept once, under
// character 1, and CheckPlan files its changes under the same key.
Shown EveryShownField(const OpenSaveState& state) {
    Shown shown;
    for (int character = 1; character <= CharacterCount; ++character) {
        for (const FieldInfo& info : FieldTable) {
            if (info.region != Region::Party || character == 1) {
                shown[{character, info.field}] = state.shown(character, info.field).text;
            }
        }
    }
    return shown;
}

void CheckPlan(OpenSaveState& state, const std::vector<ShownEdit>& plan, bool wholePages) {
    // Bytes and texts are both taken before prepare, the bytes to prove that nothing was written
    // early, the texts as the base of what is expected after the commit.
    const Bytes before = state.bytes();
    const Shown shownBefore = EveryShownField(state);
    std::optional<std::variant<Refusal, PreparedChange>> prepared;
    try {
        prepared = state.prepare(plan, wholePages ? RequiredSpan::CharacterBlocks
                                                  : RequiredSpan::WrittenFields);
    } catch (const EVelmoraError&) {
        Require(state.bytes() == before, "a plan that failed changed nothing");
        return;
    }
    if (const auto* refusal = std::get_if<Refusal>(&*prepared)) {
        Require(refusal->index < plan.size() && !refusal->why.empty(), "a refusal names its edit");
        Require(state.bytes() == before, "a refused plan changed nothing");
        return;
    }
    const PreparedChange& change = std::get<PreparedChange>(*prepared);
    Require(state.bytes() == before, "preparing changed nothing");
    // Only commit may alter the state; the comparison just before it would catch a prepare that
    // already had.
    state.commit(change);
    Require(state.bytes() == change.bytes, "the state holds what was prepared");
    Shown expected = shownBefore;
    for (const Change& one : change.changes) {
        // A change to a party field may carry any character, but EveryShownField lists it under 1;
        // without this the maps would differ by a key.
        const bool ofTheParty = InfoOf(one.field).region == Region::Party;
        expected[{ofTheParty ? 1 : one.character, one.field}] = one.after;
    }
    // Compares the whole maps, so a field that moved without being named in the changes fails as
    // well.
    Require(EveryShownField(state) == expected, "the fields read back as prepared");
}

// Works on the state as CheckPlan left it, edited or not, so its own copy of the bytes is the one
// to compare with.
void CheckQuickAction(OpenSaveState& state, const QuickAction& action) {
    const Bytes before = state.bytes();
    try {
        state.commit(state.prepare({action.character, action.field, action.value, {}}));
    } catch (const EVelmoraError&) {
        Require(state.bytes() == before, "a quick action that failed changed nothing");
        return;
    }
    // Reads the number from the parsed party, not from the shown text. Characters count from 1 and
    // the array from 0.
    const auto& numbers = InfoOf(action.field).region == Region::Party
                              ? state.party().party
                              : state.party().characters[std::size_t(action.character - 1)].numbers;
    Require(numbers.at(action.field) == action.value, "a quick action reads back its value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<fuzz::OpenStateInput> input = fuzz::ReadOpenStateInput({data, size});
    if (!input) {
        return 0;
    }
    PlanBytes& plan = input->plan;
    // The first plan byte gives both the number of edits and the span: 0x80 is 128, so 128 % 7 = 2
    // edits, prepared for whole character blocks. The edits follow, then one byte for the quick
    // action.
    const std::uint8_t shape = plan.next();
    std::optional<OpenSaveState> state;
    try {
        state = OpenSaveState::OpenBytes("fuzz", input->kind,
                                         Bytes(input->state.begin(), input->state.end()));
    } catch (const EVelmoraError&) {
        return 0;
    }
    SayOpened();
    // The result is dropped on purpose: the call is the check, since an exception from showing a
    // field is not caught here and ends the run.
    EveryShownField(*state);
    std::vector<ShownEdit> edits;
    for (int i = 0; i < shape % 7; ++i) {
        edits.push_back(EditFrom(plan));
    }
    CheckPlan(*state, edits, (shape & 0x80) != 0);
    CheckQuickAction(*state, QuickActions[plan.next() % QuickActions.size()]);
    return 0;
}
