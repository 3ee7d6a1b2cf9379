/*
 * Finds which entry of a list a typed text stands for, and words a suggestion when none fits.
 * EntryMeant tries the exact text first and a looser comparison second; DidYouMean builds its text
 * from NearestEntries, which ranks entries by edit distance. Nothing is kept between calls, and
 * the views handed back point at the text of the entries, which must outlive them.
 */
#include "layout/NearestNames.h"

#include "layout/ValueRules.h"

#include <algorithm>
#include <cctype>

namespace {

char Folded(char c) {
    // Where char is signed, a byte above 127 would reach std::tolower as a negative number, which
    // is undefined behaviour.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

bool SameName(std::string_view a, std::string_view b) {
    a = WithoutTrailingBlanks(a);
    b = WithoutTrailingBlanks(b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Folded(x) == Folded(y); });
}

// Levenshtein distance in a single row: after pass i, row[j] is the cost of turning the first i
// letters of a into the first j of b. "Nija" to "Ninja" costs 1.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous pass's value up and to the left, which the row itself has already
        // overwritten when the next letter needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<std::string_view> EntryMeant(std::string_view typed,
                                           std::span<const std::string_view> entries) {
    if (const auto exact = std::find(entries.begin(), entries.end(), typed);
        exact != entries.end()) {
        return *exact;
    }
    std::optional<std::string_view> meant;
    for (const std::string_view entry : entries) {
        if (SameName(entry, typed)) {
            // Equal texts count as one entry, so "soft" still finds the doubled "Soft"; two
            // different spellings leave the meaning open.
            if (meant && *meant != entry) {
                return std::nullopt;
            }
            meant = entry;
        }
    }
    return meant;
}

std::vector<std::string_view> NearestEntries(std::string_view typed,
                                             std::span<const std::string_view> entries) {
    // A third of the name may be wrong, and at least two letters of a short one.
    const std::size_t nearEnough =
        std::max<std::size_t>(2, WithoutTrailingBlanks(typed).size() / 3);
    // One past the limit, so that a distance equal to the limit still counts: nine letters typed
    // allow 3, and best starts at 4.
    std::size_t best = nearEnough + 1;
    std::vector<std::string_view> nearest;
    const std::string_view name = WithoutTrailingBlanks(typed);
    for (const std::string_view entry : entries) {
        // No entry whose length differs by more than that is near; the long text a paste can
        // give is not compared letter by letter with each of them.
        const std::string_view other = WithoutTrailingBlanks(entry);
        const std::size_t lengths =
            name.size() > other.size() ? name.size() - other.size() : other.size() - name.size();
        if (lengths > nearEnough) {
            continue;
        }
        const std::size_t distance = Distance(name, other);
        // A strictly nearer entry discards those collected so far, so the result holds ties only,
        // the first three in list order.
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best && std::find(nearest.begin(), nearest.end(), entry) == nearest.end() &&
            nearest.size() < 3) {
            nearest.push_back(entry);
        }
    }
    return nearest;
}

std::string DidYouMean(std::string_view typed, std::span<const std::string_view> entries) {
    const std::vector<std::string_view> nearest = NearestEntries(typed, entries);
    if (nearest.empty()) {
        return {};
    }
    std::string said = " (did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        // Two names read "A or B", three "A, B or C".
        said += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + std::string(nearest[i]);
    }
    return said + "?)";
}

std::string Listed(std::span<const std::string_view> names) {
    std::string listed;
    for (const std::string_view name : names) {
        listed += (listed.empty() ? "" : ", ") + std::string(name);
    }
    return listed;
}

std::optional<Field> FieldNamed(std::string_view typed) {
    for (const FieldInfo& info : FieldTable) {
        if (SameLetters(info.name, typed)) {
            return info.field;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> FieldNames() {
    std::vector<std::string_view> names;
    for (const FieldInfo& info : FieldTable) {
        names.push_back(info.name);
    }
    return names;
}
