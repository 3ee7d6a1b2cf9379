// Every codec of the kinds table on any bytes: a container state it accepts rebuilds into one it
// accepts again, with the same cartridge RAM (and an edit of it kept), and a rebuild of the rebuild
// is the same bytes, so that saving again and again never grows a file; a file that is its own
// image rebuilds into itself with the edit and nothing else.

#include "Require.h"
#include "layout/SaveStateKind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<RamContainer> Accepted(const KindLayout& layout, const Bytes& file) {
    try {
        return layout.parse(file, "fuzz", layout);
    } catch (const EVelmoraError&) {
        return nullptr; // refused in the player's words; anything else is a fault
    }
}

void CheckRebuild(const KindLayout& layout, const Bytes& file) {
    const std::unique_ptr<RamContainer> state = Accepted(layout, file);
    if (!state) {
        return;
    }
    if (state->changedInPlace()) {
        Bytes edited = file;
        if (!edited.empty()) {
            edited[file.size() / 2] ^= 0x5A;
            state->ram()[file.size() / 2] ^= 0x5A;
        }
        Require(state->Rebuild() == edited);
        return;
    }
    Require(state->ram().size() == RamContainer::RamSize);
    const std::size_t edited = file.size() % RamContainer::RamSize;
    state->ram()[edited] ^= 0x5A;
    const Bytes ram(state->ram().begin(), state->ram().end());
    const Bytes rebuilt = state->Rebuild();
    const std::unique_ptr<RamContainer> again = Accepted(layout, rebuilt);
    Require(again != nullptr);
    Require(std::equal(ram.begin(), ram.end(), again->ram().begin(), again->ram().end()));
    Require(again->Rebuild() == rebuilt);
    Require(rebuilt.size() <= 2 * file.size() + (64u << 10));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, data + size);
    for (const KindLayout& layout : KindLayouts) {
        CheckRebuild(layout, file);
    }
    return 0;
}
