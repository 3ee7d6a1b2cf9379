// The core's calls as the page's JavaScript sees them.

#include "CoreApi.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

namespace {

emscripten::val StateBytes() {
    const std::span<const std::uint8_t> bytes = core::StateBytes();
    return emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

} // namespace

EMSCRIPTEN_BINDINGS(vazode_core) {
    emscripten::function("describe", &core::Describe);
    emscripten::function("chooseKind", &core::ChooseKindOf);
    emscripten::function("checkSize", &core::CheckSize);
    emscripten::function("openState", &core::OpenState);
    emscripten::function("apply", &core::Apply);
    emscripten::function("quickAction", &core::RunQuickAction);
    emscripten::function("checkUnchanged", &core::CheckUnchanged);
    emscripten::function("stateBytes", &StateBytes);
}
