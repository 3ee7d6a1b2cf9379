// What the web page asks of the core: what the pages show (the kinds, the fields, the name
// lists), the kind of a file handed over, one open save state over the bytes the browser handed
// it, a plan of shown values or a quick action applied to it, and its bytes. Every answer is a
// JSON text, and every failure an answer with the same words as the desktop's, so that no
// exception crosses into JavaScript.

#include "CoreApi.h"

#include "layout/Failures.h"
#include "layout/FieldAccess.h"
#include "layout/FieldWords.h"
#include "layout/KindChoice.h"
#include "layout/KindFiles.h"
#include "layout/NameLists.h"
#include "layout/NearestNames.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"
#include "layout/ValueRules.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

std::optional<OpenSaveState> opened; // the state the page shows
// The change the page works out before it writes, until written() or the next one.
std::optional<PreparedChange> prepared;

using Json = nlohmann::ordered_json;

Bytes BytesOf(const std::string& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// A name the game's glyphs cannot hold may still reach JSON as bytes that are no UTF-8.
std::string Dump(const Json& answer) {
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A failure in the page's words: a state of another kind is named with the filter that opens it.
std::string Failure(const std::exception& failure) {
    if (const auto* other = dynamic_cast<const EAnotherKindError*>(&failure)) {
        return Dump({{"error", other->statement + "; choose its filter"},
                     {"statement", other->statement},
                     {"kindItIs", KindName(other->kindItIs)}});
    }
    return Dump({{"error", failure.what()}});
}

// Where the kind's states are kept on each system; empty where the emulator keeps them wherever
// it was set to, or has no version for the system.
Json KeptInOn(SaveStateKind kind) {
    Json kept = Json::object();
    for (const auto& [system, systemName] : Systems) {
        kept[std::string(systemName)] = FolderOfOn(kind, system);
    }
    return kept;
}

Json SystemNames() {
    Json names = Json::array();
    for (const auto& named : Systems) {
        names.push_back(named.second);
    }
    return names;
}

// The lists the boxes choose from, by name: their entries.
Json ListsOfTheBoxes() {
    Json lists = Json::object();
    for (const FieldInfo& info : FieldTable) {
        if (info.shown == Shown::ListEntry) {
            const NamedList& list = ListOf(info.field);
            lists[std::string(list.name)] =
                Json(std::vector<std::string_view>(list.entries.begin(), list.entries.end()));
        }
    }
    return lists;
}

} // namespace

namespace {

const char* ShownName(Shown shown) {
    switch (shown) {
    case Shown::Text:
        return "text";
    case Shown::ListEntry:
        return "list";
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    case Shown::Row:
        return "row";
    }
    return "number";
}

// A field as a box edits it: its words, how it is shown, the width of its box, its list.
Json BoxOf(Field field) {
    const FieldWords& words = WordsOf(field);
    Json box = {{"field", InfoOf(field).name},
                {"label", words.label},
                {"caption", words.caption},
                {"shown", ShownName(InfoOf(field).shown)}};
    if (words.typingLimit > 0) {
        box["typingLimit"] = words.typingLimit;
    }
    if (InfoOf(field).shown == Shown::ListEntry) {
        box["list"] = ListOf(field).name;
        box["listTitle"] = ListOf(field).title;
    }
    if (IsMagicPoints(field)) {
        box["magic"] = true;
    }
    return box;
}

Json BoxesOf(const std::vector<Field>& fields) {
    Json boxes = Json::array();
    for (const Field field : fields) {
        boxes.push_back(BoxOf(field));
    }
    return boxes;
}

} // namespace

// Everything the page builds its controls from, in the words of every face: the kinds with their
// filters, the boxes of a character page in the order a save hands them over, the party's boxes,
// the name lists, the quick actions and the question asked before edits are let go.
std::string core::Describe() {
    Json kinds = Json::array();
    for (const KindLayout& layout : KindLayouts) {
        kinds.push_back({{"name", layout.name},
                         {"emulator", layout.emulator},
                         {"filterName", layout.filterName},
                         {"pattern", layout.pattern},
                         {"keptInOn", KeptInOn(layout.kind)}});
    }
    // The file handlers of the manifest, and the picker's and the file input's names: a MIME
    // type and its names a kind, in the kinds' order.
    Json fileTypes = Json::array();
    for (const KindLayout& layout : KindLayouts) {
        Json extensions = Json::array();
        for (const std::string& glob : ExpandedGlobs(FilesOf(layout.kind))) {
            extensions.push_back(glob.substr(1));
        }
        fileTypes.push_back(
            {{"mimeType", FilesOf(layout.kind).mimeType}, {"extensions", extensions}});
    }
    // The emulators a player knows the kinds by, each with its kind and where its states are.
    Json emulators = Json::array();
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        Json foundOn = Json::object();
        for (const auto& [system, systemName] : Systems) {
            const std::optional<std::string> found = WhereFoundOn(emulator, system);
            foundOn[std::string(systemName)] = found ? Json(*found) : Json(nullptr);
        }
        emulators.push_back({{"name", emulator.name},
                             {"kind", LayoutOf(emulator.kind).name},
                             {"found", WhereFound(emulator)},
                             {"foundOn", foundOn}});
    }
    Json actions = Json::array();
    for (const QuickAction& action : QuickActions) {
        actions.push_back({{"character", action.character},
                           {"ofACharacter", OfACharacter(action)},
                           {"field", InfoOf(action.field).name},
                           {"caption", action.caption},
                           {"command", action.command},
                           {"message", action.message}});
    }
    return Dump({{"kinds", kinds},
                 {"fileTypes", fileTypes},
                 {"emulators", emulators},
                 {"systems", SystemNames()},
                 {"characterCount", CharacterCount},
                 {"pageBoxes", BoxesOf(PageFieldsInSaveOrder())},
                 {"partyBoxes", BoxesOf(PartyBoxFields())},
                 {"lists", ListsOfTheBoxes()},
                 {"quickActions", actions},
                 {"saveChangesQuestion", SaveChangesQuestion},
                 {"cannotSaveWords", EWriteError::CannotSaveWords}});
}

namespace {

// The byte of each list field of a character: which of two entries of one name it is, or the
// byte beyond the list that shows as no entry.
Json ListBytes(const OpenSaveState& state, int character) {
    Json bytes = Json::object();
    for (const FieldInfo& info : FieldTable) {
        if (info.region != Region::Party && info.shown == Shown::ListEntry) {
            bytes[std::string(info.name)] = state.shown(character, info.field).stored;
        }
    }
    return bytes;
}

// Every field of the party and of each character, as the pages show it.
Json ShownParty(const OpenSaveState& state) {
    Json party = Json::object();
    Json characters = Json::array();
    Json listBytes = Json::array();
    for (const FieldInfo& info : FieldTable) {
        if (info.region == Region::Party) {
            party[std::string(info.name)] = state.shown(1, info.field).text;
        }
    }
    for (int n = 1; n <= CharacterCount; ++n) {
        Json character = Json::object();
        for (const FieldInfo& info : FieldTable) {
            if (info.region != Region::Party) {
                character[std::string(info.name)] = state.shown(n, info.field).text;
            }
        }
        characters.push_back(character);
        listBytes.push_back(ListBytes(state, n));
    }
    return {{"name", state.name()},
            {"kind", KindName(state.kind())},
            {"party", party},
            {"characters", characters},
            {"listBytes", listBytes}};
}

} // namespace

// The kind of a file handed over: named by its name's pattern, or among several by its first
// bytes, as the command-line tool tells it.
std::string core::ChooseKindOf(const std::string& name, const std::string& firstBytes) {
    try {
        const SaveStateKind kind =
            ChooseKindOfBytes(name, BytesOf(firstBytes), std::nullopt, "choose its filter");
        return Dump({{"kind", KindName(kind)}});
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

std::string core::OpenState(const std::string& name, const std::string& kindName,
                            const std::string& bytes) {
    try {
        const std::optional<SaveStateKind> kind = KindFromName(kindName);
        if (!kind) {
            return Dump(
                {{"error", kindName + " is no save-state kind; the kinds are " + KindList()}});
        }
        // A refused file leaves the state open before it open.
        opened = OpenSaveState::OpenBytes(name, *kind, BytesOf(bytes));
        prepared.reset();
        return Dump(ShownParty(*opened));
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

namespace {

OpenSaveState& Open() {
    if (!opened) {
        throw EFileChangedError("No save state is open");
    }
    return *opened;
}

Field FieldCalled(const std::string& name) {
    if (const std::optional<Field> field = FieldNamed(name)) {
        return *field;
    }
    const std::vector<std::string_view> names = FieldNames();
    throw EConvertError("No field is called '" + name + "'" + DidYouMean(name, names) +
                        "; the fields are " + Listed(names));
}

// An edit as the page sends it; anything else is refused in the core's words, not the JSON
// library's.
ShownEdit EditOf(const Json& edit, std::size_t place) {
    const auto member = [&](const char* name) -> const Json& {
        static const Json none;
        const auto found = edit.is_object() ? edit.find(name) : edit.end();
        return edit.is_object() && found != edit.end() ? *found : none;
    };
    const Json& character = member("character");
    const Json& field = member("field");
    const Json& text = member("text");
    if (!character.is_number_integer() || !field.is_string() || !text.is_string()) {
        throw EConvertError("Edit " + std::to_string(place + 1) +
                            " is not {\"character\": N, \"field\": NAME, \"text\": TEXT}");
    }
    const bool small = character.is_number_unsigned()
                           ? character.get<std::uint64_t>() <= CharacterCount
                           : character.get<std::int64_t>() >= -CharacterCount &&
                                 character.get<std::int64_t>() <= CharacterCount;
    if (!small) {
        throw ERangeError::NoCharacter(character.dump(), CharacterCount);
    }
    ShownEdit shown{character.get<int>(), FieldCalled(field.get<std::string>()),
                    text.get<std::string>()};
    // The position of the entry the player chose, where a name stands twice.
    const Json& entry = member("entry");
    if (!entry.is_null()) {
        const bool aPosition = entry.is_number_integer() &&
                               (entry.is_number_unsigned() ? entry.get<std::uint64_t>() <= 255
                                                           : entry.get<std::int64_t>() >= -1);
        if (!aPosition || InfoOf(shown.field).shown != Shown::ListEntry) {
            throw EConvertError("Edit " + std::to_string(place + 1) + " names entry " +
                                entry.dump() + ", which is no entry of a list");
        }
        shown.entry = entry.get<int>();
    }
    return shown;
}

std::vector<ShownEdit> PlanOf(const std::string& edits) {
    const Json parsed = Json::parse(edits, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        throw EConvertError("The edits are not a JSON list of edits");
    }
    std::vector<ShownEdit> plan;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        plan.push_back(EditOf(parsed[i], i));
    }
    return plan;
}

Json ChangesOf(const PreparedChange& change) {
    Json changes = Json::array();
    for (const Change& one : change.changes) {
        changes.push_back({{"character", one.character},
                           {"field", InfoOf(one.field).name},
                           {"before", one.before},
                           {"after", one.after}});
    }
    return changes;
}

} // namespace

// edits: [{"character": 2, "field": "Str", "text": "99"}, …], what the player changed in the order
// the pages save it. The answer is the refusal, naming the edit refused so that the page can show
// its control, or the changes; their bytes are preparedBytes(), and nothing is committed.
std::string core::Prepare(const std::string& edits, bool wholePages) {
    try {
        prepared.reset();
        const std::vector<ShownEdit> plan = PlanOf(edits);
        auto answer = Open().prepare(plan, wholePages ? RequiredSpan::CharacterBlocks
                                                      : RequiredSpan::WrittenFields);
        if (const auto* refusal = std::get_if<Refusal>(&answer)) {
            return Dump({{"error", refusal->why},
                         {"placed", Placed(refusal->character, refusal->field, refusal->why)},
                         {"character", refusal->character},
                         {"field", InfoOf(refusal->field).name}});
        }
        prepared = std::get<PreparedChange>(std::move(answer));
        return Dump({{"changes", ChangesOf(*prepared)}, {"written", prepared->writes.size()}});
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

std::span<const std::uint8_t> core::PreparedBytes() {
    if (!prepared) {
        return {};
    }
    return prepared->bytes;
}

// Before the page writes the prepared bytes: what it found in the file must be what it opened or
// last wrote there.
std::string core::CheckBeforeWrite(const std::string& heldNow) {
    try {
        Open().requireUnchanged(BytesOf(heldNow));
        return Dump(Json::object());
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

// The page wrote (or handed for download) the prepared bytes: they are the state's now.
std::string core::Written() {
    try {
        if (!prepared) {
            throw EFileChangedError("No change was worked out to be written");
        }
        Open().written(*prepared);
        Json answer = ShownParty(Open());
        answer["written"] = prepared->writes.size();
        prepared.reset();
        return Dump(answer);
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

// The quick action at its place in the list Describe gives: the state holds it until the page's
// next save writes it.
std::string core::RunQuickAction(int place) {
    try {
        if (place < 0 || place >= static_cast<int>(QuickActions.size())) {
            throw EConvertError("No quick action is number " + std::to_string(place));
        }
        const QuickAction& action = QuickActions[static_cast<std::size_t>(place)];
        prepared.reset();
        Open().commit(Open().prepare({action.character, action.field, action.value, {}}));
        Json answer = ShownParty(Open());
        answer["message"] = action.message;
        return Dump(answer);
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

// A file too large to be any save state is refused before the browser reads it whole.
std::string core::CheckSize(const std::string& name, double size) {
    try {
        if (!std::isfinite(size) || size < 0) {
            throw EFormatError(name + " has no size that a file can have");
        }
        // Any size beyond the largest state is refused; only that it is larger counts.
        constexpr double Beyond = 1e18;
        OpenSaveState::RequireStateSize(name, size > Beyond ? static_cast<std::uint64_t>(Beyond)
                                                            : static_cast<std::uint64_t>(size));
        return Dump(Json::object());
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

std::span<const std::uint8_t> core::StateBytes() {
    if (!opened) {
        return {};
    }
    return opened->bytes();
}
