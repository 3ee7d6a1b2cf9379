/*
 * Reads save states from disk for a load, for single fields and for the check before a write.
 * Whole-file reads share the bound LargestStateFile, and field reads go to the object OnFileOf
 * gives for the kind.
 */
#include "layout/FileReads.h"

#include "layout/FieldAccess.h"
#include "layout/KindChoice.h"
#include "layout/KindOnFile.h"
#include "layout/Party.h"
#include "savestate/WholeFile.h"

namespace {

// How often a read takes the file again when another program changed it meanwhile.
constexpr int ReadRetries = 3;

} // namespace

LoadedContainer LoadContainer(const std::string& fileName, SaveStateKind kind) {
    Bytes file = ReadWholeFile(fileName, LargestStateFile);
    // Comes before TakeApart, so that a file plainly of another kind is refused for that reason.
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

PartyRecord ReadParty(const std::string& fileName, SaveStateKind kind,
                      const FieldSelection& fields) {
    return OnFileOf(kind).readParty(fileName, kind, fields);
}

std::optional<PartyRecord> ReadOneVersion(const std::string& fileName, SaveStateKind kind,
                                          const FieldSelection& fields) {
    // Attempt 0 is the first read, so three retries make four reads at most. Only a changed
    // version repeats the read; an exception leaves the loop at once.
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
    // The read is handed over as a callback, so the 16 bytes are read only if ChooseKindWith asks
    // for them.
    return ChooseKindWith(fileName, kindName, howToName,
                          [&] { return ReadFirstBytes(fileName, 16); });
}
