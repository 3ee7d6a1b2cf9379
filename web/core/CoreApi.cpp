// What the web page asks of the core: one open save state over the bytes the browser handed it,
// its party as the pages show it, a plan of shown values applied to it, and its bytes. Every
// answer is a JSON text, and every failure an answer with the same words as the desktop's, so
// that no exception crosses into JavaScript.

#include "layout/KindChoice.h"
#include "layout/OpenSaveState.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

std::optional<OpenSaveState> open;

using Json = nlohmann::ordered_json;

Json Failure(const std::exception& failure) {
    return {{"error", failure.what()}};
}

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
                const ShownField shown = state.shown(n, info.field);
                character[std::string(info.name)] = shown.text;
            }
        }
        characters.push_back(character);
    }
    return {{"name", state.name()},
            {"kind", KindName(state.kind())},
            {"party", party},
            {"characters", characters}};
}

std::string OpenState(const std::string& name, const std::string& kindName,
                      const std::string& bytes) {
    try {
        const std::optional<SaveStateKind> kind = KindFromName(kindName);
        if (!kind) {
            return Json{{"error", kindName + " is no save-state kind; the kinds are " + KindList()}}
                .dump();
        }
        open = OpenSaveState::OpenBytes(name, *kind, Bytes(bytes.begin(), bytes.end()));
        return ShownParty(*open).dump();
    } catch (const std::exception& failure) {
        return Failure(failure).dump();
    }
}

Field FieldNamed(const std::string& name) {
    for (const FieldInfo& info : FieldTable) {
        if (info.name == name) {
            return info.field;
        }
    }
    throw EConvertError("No field is called " + name);
}

// edits: [{"character": 2, "field": "Str", "text": "99"}, …]
std::string Apply(const std::string& edits) {
    try {
        if (!open) {
            throw EFileChangedError("No save state is open");
        }
        std::vector<ShownEdit> plan;
        for (const Json& edit : Json::parse(edits)) {
            plan.push_back({edit.at("character").get<int>(),
                            FieldNamed(edit.at("field").get<std::string>()),
                            edit.at("text").get<std::string>()});
        }
        const std::size_t written = open->apply(plan);
        Json answer = ShownParty(*open);
        answer["written"] = written;
        return answer.dump();
    } catch (const std::exception& failure) {
        return Failure(failure).dump();
    }
}

emscripten::val StateBytes() {
    static const Bytes none;
    const Bytes& bytes = open ? open->bytes() : none;
    return emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

} // namespace

EMSCRIPTEN_BINDINGS(vazode_core) {
    emscripten::function("openState", &OpenState);
    emscripten::function("apply", &Apply);
    emscripten::function("stateBytes", &StateBytes);
}
