/*
 * Settles the kind of a file by going from the plainest evidence to the weakest: a kind the user
 * named, then the file name held against each layout's pattern, then the first bytes when several
 * patterns fit. A stage that finds a kind ends the search, and a choice that stays open is refused
 * with EKindChoiceError and a list of the kinds concerned. The first bytes arrive through a
 * callback, so the same route serves a file on disk and bytes already in memory.
 */
#include "layout/KindChoice.h"

#include "savestate/Functions.h"
#include "savestate/RamContainer.h"
#include "savestate/WholeFile.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

namespace {

char Lower(char c) {
    // std::tolower is undefined for negative values other than EOF, and a char above 127 can be
    // negative, hence the cast first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string_view LastComponent(std::string_view path) {
    // Without a slash the whole path is the name; a path ending in one gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A pattern of literal letters and "*"; a "*" stands for any run of letters, none included.
bool Matches(std::string_view name, std::string_view pattern) {
    // starP remembers the last "*" met and starN where the name's text after its run begins. Going
    // back to the last star is enough, since a longer run for an earlier one could gain nothing.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // A mismatch lets the star take one more letter and tries the rest of the pattern
            // again. For "*.st" and "a.st.st" the first ".st" uses up the pattern too early, so
            // the star grows until it holds "a.st" and the second ".st" matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "*.st*" accepts "x.st".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string Listed(const std::vector<SaveStateKind>& kinds) {
    std::string list;
    for (const SaveStateKind kind : kinds) {
        list += (list.empty() ? "" : ", ") + KindName(kind) + " (" +
                std::string(LayoutOf(kind).pattern) + ")";
    }
    return list;
}

// Among kinds that all match the name: the one whose states the file begins as, when exactly one
// is. A kind without a signature (NESticle's and Rocknes' files) is never told so.
std::optional<SaveStateKind> ToldBySignature(const Bytes& start,
                                             const std::vector<SaveStateKind>& kinds) {
    std::optional<SaveStateKind> told;
    for (const SaveStateKind kind : kinds) {
        const KindLayout& layout = LayoutOf(kind);
        if (BeginsAsItsStates(start, layout)) {
            // A second match makes the signature no help, so the answer is none rather than the
            // first in the list.
            if (told) {
                return std::nullopt;
            }
            told = kind;
        }
    }
    return told;
}

} // namespace

std::string KindName(SaveStateKind kind) {
    return std::string(LayoutOf(kind).name);
}

std::optional<SaveStateKind> KindFromName(std::string_view name) {
    for (const KindLayout& layout : KindLayouts) {
        // The four-iterator form also compares lengths, so "nest" does not find "nesten". Just the
        // name asked for is lowered, which requires the names in KindLayouts to be in lower case.
        if (std::equal(layout.name.begin(), layout.name.end(), name.begin(), name.end(),
                       [](char a, char b) { return a == Lower(b); })) {
            return layout.kind;
        }
    }
    return std::nullopt;
}

std::string KindList() {
    return Listed(EveryKind());
}

bool MatchesPattern(std::string_view fileName, std::string_view pattern) {
    return Matches(LastComponent(fileName), pattern);
}

// The first bytes are read only where the name alone does not tell the kind.
SaveStateKind ChooseKindWith(const std::string& fileName, std::optional<std::string_view> kindName,
                             std::string_view howToName, const std::function<Bytes()>& firstBytes) {
    // A named kind wins outright, whatever the file is called. An unknown one is refused instead
    // of falling back to the pattern, which might pick a kind the user did not mean.
    if (kindName) {
        if (const auto kind = KindFromName(*kindName)) {
            return *kind;
        }
        throw EKindChoiceError("The kind '" + std::string(*kindName) + "' named for " + fileName +
                               " is no save-state kind; the kinds are " + KindList());
    }
    std::vector<SaveStateKind> matching;
    for (const KindLayout& layout : KindLayouts) {
        if (MatchesPattern(fileName, layout.pattern)) {
            matching.push_back(layout.kind);
        }
    }
    if (matching.size() == 1) {
        return matching.front();
    }
    if (matching.empty()) {
        throw EKindChoiceError("The name of " + fileName +
                               " matches the pattern of no save-state kind (" + KindList() + "); " +
                               std::string(howToName));
    }
    // Only the kinds whose pattern matched compete here, so a signature cannot bring in a kind
    // that the name ruled out.
    if (const auto told = ToldBySignature(firstBytes(), matching)) {
        return *told;
    }
    throw EKindChoiceError("The name of " + fileName + " matches several save-state kinds (" +
                           Listed(matching) + "); " + std::string(howToName));
}

SaveStateKind ChooseKindOfBytes(const std::string& fileName, const Bytes& firstBytes,
                                std::optional<std::string_view> kindName,
                                std::string_view howToName) {
    // Capturing by reference is enough, as the callback is used before this call returns.
    return ChooseKindWith(fileName, kindName, howToName, [&] { return firstBytes; });
}
