#include "layout/SaveStateKind.h"

#include "savestate/Errors.h"

#include <string>

const KindLayout& LayoutOf(SaveStateKind kind) {
    for (const KindLayout& layout : KindLayouts) {
        if (layout.kind == kind) {
            return layout;
        }
    }
    throw ERangeError("Unknown save state kind " + std::to_string(static_cast<int>(kind)));
}

std::optional<SaveStateKind> KindFromFilterIndex(int filterIndex) {
    for (const KindLayout& layout : KindLayouts) {
        if (static_cast<int>(layout.kind) == filterIndex) {
            return layout.kind;
        }
    }
    return std::nullopt;
}
