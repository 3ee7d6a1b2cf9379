// The core's calls as the page's JavaScript sees them.

#include "CoreApi.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

namespace {

// Gives JavaScript a typed array over the module's own memory, without a copy. It is valid only
// while the core keeps that buffer and the memory does not grow, so bytes needed longer must be
// copied out first.
emscripten::val View(std::span<const std::uint8_t> bytes) {
    return emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

emscripten::val StateBytes() {
    return View(core::StateBytes());
}

// Has length 0 while no change is prepared. Read it before written, which drops the change.
emscripten::val PreparedBytes() {
    return View(core::PreparedBytes());
}

} // namespace

EMSCRIPTEN_BINDINGS(vazode_core) {
    emscripten::function("describe", &core::Describe);
    emscripten::function("chooseKind", &core::ChooseKindOf);
    emscripten::function("checkSize", &core::CheckSize);
    emscripten::function("openState", &core::OpenState);
    emscripten::function("prepare", &core::Prepare);
    emscripten::function("preparedBytes", &PreparedBytes);
    emscripten::function("checkBeforeWrite", &core::CheckBeforeWrite);
    emscripten::function("written", &core::Written);
    emscripten::function("quickAction", &core::RunQuickAction);
    emscripten::function("stateBytes", &StateBytes);
}
