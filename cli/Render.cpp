/*
 * Builds one JSON object from an open state and prints it whole, or only some of its fields, as
 * JSON or as lines. PartyJson fills the object through FieldJson, and the printing functions read
 * only that object, never the state. Both line forms pass through PrintFields, which finds each
 * value with ValueIn and turns it into text with AsText.
 */
#include "cli/Render.h"

#include "layout/KindChoice.h"
#include "layout/Party.h"

namespace {

// The object must hold the field already, as PartyJson's does: a const lookup adds no missing
// member. Characters count from 1 and the array from 0, so 2.Str is read from characters[1].
const ShownJson& ValueIn(const ShownJson& shown, const Target& target) {
    const std::string name(InfoOf(target.field).name);
    if (InfoOf(target.field).region == Region::Party) {
        return shown["party"][name];
    }
    return shown["characters"][std::size_t(target.character - 1)][name];
}

} // namespace

// What the pages show, a number as a number, and a list byte beyond its list as null (the page
// shows an empty box).
ShownJson FieldJson(const OpenSaveState& state, int character, Field field) {
    const ShownField shown = state.shown(character, field);
    switch (InfoOf(field).shown) {
    case Shown::ListEntry:
        return shown.entry < 0 ? ShownJson(nullptr) : ShownJson(shown.text);
    case Shown::Row:
    case Shown::Text:
        return shown.text;
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    // Only the two number forms get here; std::stoi throws if their text does not begin with a
    // number.
    return std::stoi(shown.text);
}

// A string is taken as it is, since dump would put quotes around it. Null gives nothing after the
// equals sign, and 5000 gives "5000".
std::string AsText(const ShownJson& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

ShownJson PartyJson(const std::string& file, const OpenSaveState& state) {
    ShownJson party = ShownJson::object();
    for (const Field field : EveryField().party) {
        party[std::string(InfoOf(field).name)] = FieldJson(state, 1, field);
    }
    ShownJson characters = ShownJson::array();
    for (int n = 1; n <= CharacterCount; ++n) {
        ShownJson character = ShownJson::object();
        character["character"] = n;
        for (const Field field : EveryField().character) {
            character[std::string(InfoOf(field).name)] = FieldJson(state, n, field);
        }
        // Pushed in order, character n stands at index n - 1, where ValueIn and PrintFields look
        // for it.
        characters.push_back(character);
    }
    return {{"file", file},
            {"kind", KindName(state.kind())},
            {"emulator", std::string(LayoutOf(state.kind()).emulator)},
            {"party", party},
            {"characters", characters}};
}

// A file name need not be UTF-8; JSON must be: its stray bytes become U+FFFD.
void PrintJson(const ShownJson& shown, std::ostream& out) {
    // Without the replace handler, dump throws on bytes that are not UTF-8.
    out << shown.dump(2, ' ', false, ShownJson::error_handler_t::replace) << '\n';
}

// One line an assignment, in the form set takes: "party.Money=5000", "2.RHand=Wight Slayer".
void PrintText(const ShownJson& shown, std::ostream& out) {
    std::vector<Target> every;
    for (const Field field : EveryField().party) {
        // The 1 is only a filler: ValueIn ignores the character of a party field.
        every.push_back({1, field});
    }
    for (int n = 1; n <= CharacterCount; ++n) {
        for (const Field field : EveryField().character) {
            every.push_back({n, field});
        }
    }
    PrintFields(shown, every, false, out);
}

void PrintFields(const ShownJson& shown, const std::vector<Target>& targets, bool json,
                 std::ostream& out) {
    if (!json) {
        for (const Target& target : targets) {
            out << TargetName(target.character, target.field) << '='
                << AsText(ValueIn(shown, target)) << '\n';
        }
        return;
    }
    // The copy keeps file, kind and emulator in their places. Party is then emptied and each
    // character cut down to its number, so a character with no field named still appears and the
    // indexes still hold.
    ShownJson only = shown;
    only["party"] = ShownJson::object();
    for (int n = 1; n <= CharacterCount; ++n) {
        only["characters"][std::size_t(n - 1)] = {{"character", n}};
    }
    // Members are added in the order named; a field named twice appears once here but twice as
    // lines.
    for (const Target& target : targets) {
        const std::string name(InfoOf(target.field).name);
        if (InfoOf(target.field).region == Region::Party) {
            only["party"][name] = ValueIn(shown, target);
        } else {
            only["characters"][std::size_t(target.character - 1)][name] = ValueIn(shown, target);
        }
    }
    PrintJson(only, out);
}
