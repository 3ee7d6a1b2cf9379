#include "layout/SaveStateKind.h"

#include "savestate/Errors.h"

#include <algorithm>
#include <string>

namespace {

// The open dialog lists the filters in the table's order and answers with the 1-based index.
constexpr bool KindsCountTheirRows() {
    // Row 0 must hold the value 1 and row 6 the value 7, so a row put in the middle without
    // renumbering the kinds does not compile.
    for (std::size_t i = 0; i < KindLayouts.size(); ++i) {
        if (static_cast<std::size_t>(KindLayouts[i].kind) != i + 1) {
            return false;
        }
    }
    return true;
}

// A name is looked up with the user's letters lowered, so one with a capital is never found.
constexpr bool IsShortName(std::string_view name) {
    // The empty name is ruled out first, since all_of is true over no characters.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Two kinds of one name or one pattern could never be told apart.
constexpr bool NamesAndPatternsAreUnique() {
    for (std::size_t i = 0; i < KindLayouts.size(); ++i) {
        for (std::size_t j = i + 1; j < KindLayouts.size(); ++j) {
            if (KindLayouts[i].name == KindLayouts[j].name ||
                KindLayouts[i].pattern == KindLayouts[j].pattern) {
                return false;
            }
        }
    }
    return true;
}

// The filter text shows the pattern it filters with.
constexpr bool FiltersShowTheirPattern(const KindLayout& layout) {
    const std::string_view text = layout.filterName;
    // For "NESten Save State (*.ss*)" the pattern has 5 characters and shown is 7: the text has
    // 25, so "(" must stand at 18 and the pattern start at 19. Requiring more than shown keeps the
    // subtraction from wrapping below zero.
    const std::size_t shown = layout.pattern.size() + 2; // "(" pattern ")"
    return text.size() > shown && text[text.size() - shown] == '(' &&
           text.substr(text.size() - shown + 1, layout.pattern.size()) == layout.pattern &&
           text.ends_with(')');
}

// Were a foreign signature one of a kind's openings, or either began the other, a state of that
// kind could be refused as the other emulator's.
constexpr bool ForeignStatesBeginAsNoKindsStates() {
    const auto overlap = [](std::string_view a, std::string_view b) {
        return !a.empty() && !b.empty() && (a.starts_with(b) || b.starts_with(a));
    };
    for (const ForeignSignature& foreign : ForeignSignatures) {
        for (const KindLayout& layout : KindLayouts) {
            for (const auto& openings : {layout.signatures, layout.alsoBegins}) {
                for (const std::string_view opening : openings) {
                    if (foreign.signature.empty() || overlap(foreign.signature, opening)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

static_assert(KindsCountTheirRows(), "a kind's value is its row, counted from 1");
static_assert(ForeignStatesBeginAsNoKindsStates(),
              "no foreign signature begins as a kind's states, nor is it empty");
static_assert(std::all_of(KindLayouts.begin(), KindLayouts.end(),
                          [](const KindLayout& layout) { return IsShortName(layout.name); }),
              "a kind's short name is lower case");
static_assert(NamesAndPatternsAreUnique(), "no two kinds share a short name or a pattern");
static_assert(std::all_of(KindLayouts.begin(), KindLayouts.end(), FiltersShowTheirPattern),
              "a filter text ends with its pattern in parentheses");

} // namespace

const KindLayout& LayoutOf(SaveStateKind kind) {
    // Searched by value and not indexed, so a number cast to a kind that has no row ends in
    // ERangeError and not in a read outside the table.
    for (const KindLayout& layout : KindLayouts) {
        if (layout.kind == kind) {
            return layout;
        }
    }
    throw ERangeError("Unknown save state kind " + std::to_string(static_cast<int>(kind)));
}

std::vector<SaveStateKind> EveryKind() {
    std::vector<SaveStateKind> kinds;
    for (const KindLayout& layout : KindLayouts) {
        kinds.push_back(layout.kind);
    }
    return kinds;
}

namespace {

bool BeginsWithOneOf(std::span<const std::uint8_t> start,
                     std::span<const std::string_view> openings) {
    const auto begins = [start](std::string_view opening) {
        // Unfilled places of a row's arrays are empty views, which would match every file if not
        // skipped. A start shorter than the opening never matches. The cast matters for bytes such
        // as the \xff after "FCS": where char is signed it is -1, which would not equal 255.
        return !opening.empty() && start.size() >= opening.size() &&
               std::equal(opening.begin(), opening.end(), start.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    return std::any_of(openings.begin(), openings.end(), begins);
}

} // namespace

// False for whatever bytes when the kind has no signature, as with NESticle.
bool BeginsWithSignature(std::span<const std::uint8_t> start, const KindLayout& layout) {
    return BeginsWithOneOf(start, layout.signatures);
}

// Can hold for two kinds at once: a file beginning with "NST\x1a" fits Nestopia by signature and
// RetroArch through alsoBegins.
bool BeginsAsItsStates(std::span<const std::uint8_t> start, const KindLayout& layout) {
    return BeginsWithSignature(start, layout) || BeginsWithOneOf(start, layout.alsoBegins);
}

std::optional<std::string_view> ForeignEmulatorOf(std::span<const std::uint8_t> start) {
    for (const ForeignSignature& foreign : ForeignSignatures) {
        if (BeginsWithOneOf(start, std::span(&foreign.signature, 1))) {
            return foreign.emulator;
        }
    }
    return std::nullopt;
}
