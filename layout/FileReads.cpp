// The reads of the machine's files: a state read whole or field by field, one version of it, and
// its kind told from its first bytes. The page's core has no files and leaves these out.

#include "layout/FieldAccess.h"
#include "layout/KindChoice.h"
#include "layout/Party.h"
#include "savestate/WholeFile.h"

namespace {

// How often a read takes the file again when another program changed it meanwhile.
constexpr int ReadRetries = 3;

} // namespace

LoadedContainer LoadContainer(const std::string& fileName, SaveStateKind kind) {
    Bytes file = ReadWholeFile(fileName, LargestStateFile);
    RequireOfKind(fileName, file, kind);
    std::unique_ptr<RamContainer> state = TakeApart(file, fileName, kind);
    return LoadedContainer{std::move(file), std::move(state)};
}

Bytes ReadInPlaceFile(const std::string& fileName) {
    return ReadWholeFile(fileName, LargestStateFile);
}

void RequireFileUnchanged(const std::string& fileName, const Bytes& loadedFile) {
    RequireBytesUnchanged(fileName, ReadWholeFile(fileName, LargestStateFile), loadedFile);
}

// A container is read whole and its fields taken from its RAM image; a kind changed in place has
// its fields read from the file itself, a locked cycle a byte, and the whole file noted beside.
PartyRecord ReadParty(const std::string& fileName, SaveStateKind kind,
                      const FieldSelection& fields) {
    if (InContainer(kind)) {
        LoadedContainer loaded = LoadContainer(fileName, kind);
        PartyRecord party = ReadFields(
            ImageFieldBytes(std::span<const std::uint8_t>(loaded.state->ram()), fileName), kind,
            fields);
        party.loadedFile = std::move(loaded.file);
        return party;
    }
    Bytes file = ReadInPlaceFile(fileName);
    RequireOfKind(fileName, file, kind);
    PartyRecord party = ReadFields(FileFieldBytes(fileName), kind, fields);
    party.loadedFile = std::move(file);
    return party;
}

std::optional<PartyRecord> ReadOneVersion(const std::string& fileName, SaveStateKind kind,
                                          const FieldSelection& fields) {
    for (int attempt = 0; attempt <= ReadRetries; ++attempt) {
        const FileVersion before = VersionOf(fileName);
        PartyRecord party = ReadParty(fileName, kind, fields);
        if (VersionOf(fileName) == before) {
            return party;
        }
    }
    return std::nullopt;
}

SaveStateKind ChooseKind(const std::string& fileName, std::optional<std::string_view> kindName,
                         std::string_view howToName) {
    return ChooseKindWith(fileName, kindName, howToName,
                          [&] { return ReadFirstBytes(fileName, 16); });
}
