/*
 * Reads the party out of a save state's image and works out the state's bytes with writes made,
 * all in memory and by field names. A read takes the container apart and walks a field selection
 * over its RAM. A write goes the other way: the container is rebuilt around a RAM image changed in
 * a callback, and the party is read from that same image, so bytes and party agree. The span
 * functions tell which places the writes touch, and the last check compares a party read back with
 * the writes. Nothing is kept between calls.
 */
#include "layout/Party.h"

#include "layout/FieldAccess.h"
#include "layout/ValueRules.h"

#include <algorithm>
#include <memory>

namespace {

// Walks the table twice because the array's size must be a constant before the array can be
// filled: first to count the fields of the given regions, then to copy them. The table's order is
// kept.
template <Region... Regions> constexpr auto FieldsOf() {
    constexpr auto count = std::count_if(FieldTable.begin(), FieldTable.end(), [](const auto& f) {
        return ((f.region == Regions) || ...);
    });
    std::array<Field, count> fields{};
    std::size_t next = 0;
    for (const FieldInfo& info : FieldTable) {
        if (((info.region == Regions) || ...)) {
            fields[next++] = info.field;
        }
    }
    return fields;
}

// A FieldSelection holds only spans, so the arrays EveryField hands out must outlive it; at
// namespace scope they do.
constexpr auto PartyFields = FieldsOf<Region::Party>();
constexpr auto CharacterFields = FieldsOf<Region::Character, Region::Equipment>();

// Writes are made in the plan's order, so of two to one field the later stands. For the name only
// the text counts and value is ignored; for the other fields it is the reverse.
void WriteEach(FieldBytes& target, SaveStateKind kind, std::span<const FieldWrite> writes) {
    for (const FieldWrite& write : writes) {
        if (write.field == Field::Name) {
            WriteNameField(target, kind, write.character, write.name);
        } else {
            WriteField(target, kind, write.field, write.character, write.value);
        }
    }
}

} // namespace

FieldSelection EveryField() {
    return {PartyFields, CharacterFields};
}

// Leaves loadedFile and imageSize unset, since only the caller knows the whole file behind the
// bytes.
PartyRecord ReadFields(const FieldBytes& bytes, SaveStateKind kind, const FieldSelection& fields) {
    PartyRecord party;
    for (const Field field : fields.party) {
        party.party[field] = ReadField(bytes, kind, field, 1);
    }
    // Characters count from 1 for the field functions and from 0 in the array: character 4 is at
    // index 3.
    for (int n = 1; n <= CharacterCount; ++n) {
        CharacterRecord& character = party.characters[static_cast<std::size_t>(n - 1)];
        for (const Field field : fields.character) {
            if (field == Field::Name) {
                character.name = ReadNameField(bytes, kind, n);
            } else {
                character.numbers[field] = ReadField(bytes, kind, field, n);
            }
        }
    }
    return party;
}

PartyRecord ReadPartyOf(Bytes file, const std::string& name, SaveStateKind kind) {
    const std::unique_ptr<RamContainer> state = TakeApart(file, name, kind);
    PartyRecord party = ReadFields(
        ImageFieldBytes(std::span<const std::uint8_t>(state->ram()), name), kind, EveryField());
    // Moved only now, after TakeApart and the field reads have used the bytes.
    party.loadedFile = std::move(file);
    party.imageSize = state->ram().size();
    return party;
}

namespace {

// The bytes of an in-place state that the writes changed, each offset once, in the writes' order.
std::vector<ByteChange> ChangedBytes(const Bytes& before, const Bytes& after,
                                     std::span<const ByteSpan> spans) {
    std::vector<ByteChange> changes;
    // Marks offsets already reported, so a field written twice gives its bytes once. With a span
    // of 3 bytes at 100 where only 101 differs, the result is the single change at 101.
    std::vector<bool> taken(after.size());
    for (const ByteSpan& span : spans) {
        for (int offset = span.offset; offset < span.offset + span.count; ++offset) {
            const auto at = static_cast<std::size_t>(offset);
            // Offsets past the end of after are skipped, and a negative one becomes a huge size_t
            // and is skipped too. A byte that before did not have counts as changed.
            if (at < after.size() && !taken[at] &&
                (at >= before.size() || before[at] != after[at])) {
                taken[at] = true;
                changes.push_back({offset, after[at]});
            }
        }
    }
    return changes;
}

} // namespace

WrittenState WithWritesMade(const Bytes& file, const std::string& name, SaveStateKind kind,
                            std::span<const FieldWrite> writes) {
    WrittenState written;
    bool inPlace = false;
    // The callback fills written.party and inPlace while the container is open, as the container
    // is seen only there. The party is read after the writes, so a name appears as the codec
    // stored it and not as it was typed.
    written.bytes = RebuiltContainer(file, name, kind,
                                     [&](const RamContainer& state, std::span<std::uint8_t> ram) {
                                         ImageFieldBytes image(ram, name);
                                         WriteEach(image, kind, writes);
                                         written.party = ReadFields(image, kind, EveryField());
                                         written.party.imageSize = ram.size();
                                         inPlace = state.changedInPlace();
                                     });
    // Only here do the field offsets count in the file itself. In a rebuilt state they count in
    // the RAM image, and comparing file bytes at those places would mean nothing.
    if (inPlace) {
        written.inPlace = ChangedBytes(file, written.bytes, WrittenSpans(kind, writes));
    }
    return written;
}

Bytes WithWrites(const Bytes& file, const std::string& name, SaveStateKind kind,
                 std::span<const FieldWrite> writes) {
    return WithWritesMade(file, name, kind, writes).bytes;
}

std::vector<ByteSpan> RequiredSpans(SaveStateKind kind, std::span<const FieldWrite> writes,
                                    RequiredSpan required) {
    // The writes play no part in this choice: the answer is one span, even for an empty plan.
    if (required == RequiredSpan::CharacterBlocks) {
        return {CharacterBlocksSpan(kind)};
    }
    return WrittenSpans(kind, writes);
}

std::vector<ByteSpan> WrittenSpans(SaveStateKind kind, std::span<const FieldWrite> writes) {
    // One span for each write, in their order and with repeats; ChangedBytes drops the repeats.
    std::vector<ByteSpan> spans;
    for (const FieldWrite& write : writes) {
        spans.push_back(
            {FieldOffset(kind, write.field, write.character), InfoOf(write.field).width});
    }
    return spans;
}

bool HoldsEveryWrite(const PartyRecord& read, std::span<const FieldWrite> writes) {
    return std::all_of(writes.begin(), writes.end(), [&read](const FieldWrite& write) {
        if (write.field == Field::Name) {
            // Compared in stored form, because the text given may differ from what the codec reads
            // back.
            return read.characters[static_cast<std::size_t>(write.character - 1)].name ==
                   NameAsStored(write.name);
        }
        const auto& numbers =
            InfoOf(write.field).region == Region::Party
                ? read.party
                : read.characters[static_cast<std::size_t>(write.character - 1)].numbers;
        const auto stored = numbers.find(write.field);
        // A field the read did not select counts as not held, instead of passing for a 0. With no
        // writes the answer is true.
        return stored != numbers.end() && stored->second == write.value;
    });
}
