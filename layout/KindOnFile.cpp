#include "layout/KindOnFile.h"

#include "layout/FieldAccess.h"
#include "layout/FileReads.h"
#include "layout/OpenSaveState.h"
#include "savestate/WholeFile.h"

namespace {

// A state read whole, its fields taken from its RAM image; a change rebuilds it and replaces the
// file, which is then read back once it holds the replacement under its name.
class RebuiltWholeOnFile final : public KindOnFile {
public:
    PartyRecord readParty(const std::string& fileName, SaveStateKind kind,
                          const FieldSelection& fields) const override {
        LoadedContainer loaded = LoadContainer(fileName, kind);
        PartyRecord party = ReadFields(
            ImageFieldBytes(std::span<const std::uint8_t>(loaded.state->ram()), fileName), kind,
            fields);
        party.loadedFile = std::move(loaded.file);
        party.imageSize = loaded.state->ram().size();
        return party;
    }
    void write(const std::string& name, SaveStateKind, const Bytes& held,
               const PreparedChange& change, const WriteSteps& steps) const override {
        ReplaceWhole(name, held, change.bytes, steps);
    }
    // Another program's save since is taken as it is where it kept every value of this one.
    std::optional<PartyRecord> readBack(const std::string& name, SaveStateKind kind,
                                        const PreparedChange& change) const override {
        Bytes now = ReadWholeFile(name, LargestStateFile);
        if (now == change.bytes) {
            return std::nullopt;
        }
        PartyRecord party = ReadPartyOf(std::move(now), name, kind);
        if (!HoldsEveryWrite(party, change.writes)) {
            throw EWrittenOverError(name);
        }
        return party;
    }
};

// A state whose fields are read from the file itself, a locked cycle a byte, the whole file noted
// beside; a change writes its bytes in place and reads them back under the same hold of the
// file's locks.
class ChangedInPlaceOnFile final : public KindOnFile {
public:
    PartyRecord readParty(const std::string& fileName, SaveStateKind kind,
                          const FieldSelection& fields) const override {
        Bytes file = ReadInPlaceFile(fileName);
        RequireOfKind(fileName, file, kind);
        TakeApart(file, fileName, kind); // the kind's codec says what else the file must be
        PartyRecord party = ReadFields(FileFieldBytes(fileName), kind, fields);
        party.imageSize = file.size();
        party.loadedFile = std::move(file);
        return party;
    }
    void write(const std::string& name, SaveStateKind kind, const Bytes& held,
               const PreparedChange& change, const WriteSteps& steps) const override {
        const InPlaceChange inPlace(name, held,
                                    RequiredSpans(kind, change.writes, change.required));
        steps.keepBackup();
        steps.beginJournal(held, change.bytes);
        inPlace.write(change.inPlace);
        steps.endJournal();
    }
    std::optional<PartyRecord> readBack(const std::string&, SaveStateKind,
                                        const PreparedChange&) const override {
        return std::nullopt; // read back by the write, under its locks
    }
};

} // namespace

// A replacement that swaps names is whole or not made; one written over the file itself (a file
// of several names, of another owner) is journalled as a save in place is.
void KindOnFile::ReplaceWhole(const std::string& name, const Bytes& held, const Bytes& bytes,
                              const WriteSteps& steps) {
    const WholeFileReplacement replacement(name, held);
    steps.keepBackup();
    bool inPlace = false;
    replacement.replaceWith(bytes, [&] {
        steps.beginJournal(held, bytes);
        inPlace = true;
    });
    if (inPlace) {
        steps.endJournal();
    }
}

const KindOnFile& OnFileOf(SaveStateKind kind) {
    static const RebuiltWholeOnFile rebuiltWhole;
    static const ChangedInPlaceOnFile changedInPlace;
    switch (LayoutOf(kind).write) {
    case WriteStrategy::ChangedInPlace:
        return changedInPlace;
    case WriteStrategy::RebuiltWhole:
        break;
    }
    return rebuiltWhole;
}
