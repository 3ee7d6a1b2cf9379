// What the web page asks of the core: what the pages show (the kinds, the fields, the name
// lists), the kind of a file handed over, one open save state over the bytes the browser handed
// it, a plan of shown values or a quick action applied to it, and its bytes. Every answer is a
// JSON text, and every failure an answer with the same words as the desktop's, so that no
// exception crosses into JavaScript.

#include "CoreApi.h"

#include "layout/FieldAccess.h"
#include "layout/KindChoice.h"
#include "layout/NameLists.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

std::optional<OpenSaveState> opened; // the state the page shows

using Json = nlohmann::ordered_json;

Bytes BytesOf(const std::string& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// A name the game's glyphs cannot hold may still reach JSON as bytes that are no UTF-8.
std::string Dump(const Json& answer) {
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Failure(const std::exception& failure) {
    return Dump({{"error", failure.what()}});
}

template <std::size_t N> Json Entries(const std::array<std::string_view, N>& names) {
    Json list = Json::array();
    for (std::string_view name : names) {
        list.push_back(name);
    }
    return list;
}

} // namespace

// The kinds with their filters, the lists and the quick actions, as the page builds its controls
// from them.
std::string core::Describe() {
    Json kinds = Json::array();
    for (const KindLayout& layout : KindLayouts) {
        kinds.push_back({{"name", layout.name}, {"filterName", layout.filterName}});
    }
    Json actions = Json::array();
    for (const QuickAction& action : QuickActions) {
        actions.push_back({{"character", action.character},
                           {"field", InfoOf(action.field).name},
                           {"message", action.message}});
    }
    return Dump({{"kinds", kinds},
                 {"jobs", Entries(JobNames)},
                 {"items", Entries(ItemNames)},
                 {"quickActions", actions}});
}

namespace {

// Every field of the party and of each character, as the pages show it.
Json ShownParty(const OpenSaveState& state) {
    Json party = Json::object();
    Json characters = Json::array();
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
    }
    return {{"name", state.name()},
            {"kind", KindName(state.kind())},
            {"party", party},
            {"characters", characters}};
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

Field FieldNamed(const std::string& name) {
    for (const FieldInfo& info : FieldTable) {
        if (info.name == name) {
            return info.field;
        }
    }
    throw EConvertError("No field is called " + name);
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
        throw ERangeError("There is no character " + character.dump() +
                          "; the characters are 1 to " + std::to_string(CharacterCount));
    }
    return {character.get<int>(), FieldNamed(field.get<std::string>()), text.get<std::string>()};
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

} // namespace

// edits: [{"character": 2, "field": "Str", "text": "99"}, …], what the player changed in the order
// the pages save it. A refusal names the edit refused, so that the page can show its control.
std::string core::Apply(const std::string& edits, bool wholePages) {
    try {
        const std::vector<ShownEdit> plan = PlanOf(edits);
        OpenSaveState& state = Open();
        if (const std::optional<Refusal> refusal = state.refusalOf(plan)) {
            const ShownEdit& refused = plan[refusal->index];
            return Dump({{"error", refusal->why},
                         {"character", refused.character},
                         {"field", InfoOf(refused.field).name}});
        }
        const std::size_t written = state.apply(plan, wholePages ? RequiredSpan::CharacterBlocks
                                                                 : RequiredSpan::WrittenFields);
        Json answer = ShownParty(state);
        answer["written"] = written;
        return Dump(answer);
    } catch (const std::exception& failure) {
        return Failure(failure);
    }
}

// The quick action at its place in the list Describe gives.
std::string core::RunQuickAction(int place) {
    try {
        if (place < 0 || place >= static_cast<int>(QuickActions.size())) {
            throw EConvertError("No quick action is number " + std::to_string(place));
        }
        const QuickAction& action = QuickActions[static_cast<std::size_t>(place)];
        Open().store({action.character, action.field, action.value, {}});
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

// Whether the file, read again by the browser, still holds what the page opened or last saved
// (the open state may hold more: a quick action not yet saved).
std::string core::CheckUnchanged(const std::string& name, const std::string& heldNow,
                                 const std::string& saved) {
    try {
        RequireBytesUnchanged(name, BytesOf(heldNow), BytesOf(saved));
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
