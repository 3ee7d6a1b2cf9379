#include "layout/SaveStateKind.h"

#include "savestate/Errors.h"

#include <algorithm>
#include <string>

const KindLayout& LayoutOf(SaveStateKind kind) {
    for (const KindLayout& layout : KindLayouts) {
        if (layout.kind == kind) {
            return layout;
        }
    }
    throw ERangeError("Unknown save state kind " + std::to_string(static_cast<int>(kind)));
}

bool InContainer(SaveStateKind kind) {
    return LayoutOf(kind).storage != Storage::InPlace;
}

std::vector<SaveStateKind> EveryKind() {
    std::vector<SaveStateKind> kinds;
    for (const KindLayout& layout : KindLayouts) {
        kinds.push_back(layout.kind);
    }
    return kinds;
}

std::optional<SaveStateKind> KindFromFilterIndex(int filterIndex) {
    for (const KindLayout& layout : KindLayouts) {
        if (static_cast<int>(layout.kind) == filterIndex) {
            return layout.kind;
        }
    }
    return std::nullopt;
}

bool BeginsWithSignature(std::span<const std::uint8_t> start, const KindLayout& layout) {
    const auto begins = [start](std::string_view signature) {
        return !signature.empty() && start.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), start.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    return std::any_of(layout.signatures.begin(), layout.signatures.end(), begins);
}
