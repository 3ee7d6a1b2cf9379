#include "layout/Party.h"

#include "layout/FieldAccess.h"
#include "layout/ValueRules.h"

#include <algorithm>
#include <memory>

namespace {

// How often a read takes the file again when another program changed it meanwhile.
constexpr int ReadRetries = 3;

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

constexpr auto PartyFields = FieldsOf<Region::Party>();
constexpr auto CharacterFields = FieldsOf<Region::Character, Region::Equipment>();

// The fields from the container's RAM image when there is one, else from the file itself.
class FieldSource {
public:
    FieldSource(const std::string& fileName, SaveStateKind kind) : kind_(kind) {
        if (InContainer(kind)) {
            container_ = LoadContainer(fileName, kind);
            bytes_ = std::make_unique<ImageFieldBytes>(
                std::span<const std::uint8_t>(container_->state->ram()));
        } else {
            file_ = ReadInPlaceFile(fileName);
            bytes_ = std::make_unique<FileFieldBytes>(fileName);
        }
    }

    int number(Field field, int character) const {
        return ReadField(*bytes_, kind_, field, character);
    }

    std::string name(int character) const { return ReadNameField(*bytes_, kind_, character); }

    Bytes takeFile() { return container_ ? std::move(container_->file) : std::move(file_); }

private:
    SaveStateKind kind_;
    std::optional<LoadedContainer> container_;
    Bytes file_;
    std::unique_ptr<FieldBytes> bytes_;
};

void WriteEach(FieldBytes&& target, SaveStateKind kind, std::span<const FieldWrite> writes) {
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

namespace {

template <typename Source> PartyRecord ReadFrom(Source& source, const FieldSelection& fields) {
    PartyRecord party;
    for (const Field field : fields.party) {
        party.party[field] = source.number(field, 1);
    }
    for (int n = 1; n <= CharacterCount; ++n) {
        CharacterRecord& character = party.characters[static_cast<std::size_t>(n - 1)];
        for (const Field field : fields.character) {
            if (field == Field::Name) {
                character.name = source.name(n);
            } else {
                character.numbers[field] = source.number(field, n);
            }
        }
    }
    return party;
}

} // namespace

PartyRecord ReadParty(const std::string& fileName, SaveStateKind kind,
                      const FieldSelection& fields) {
    FieldSource source(fileName, kind);
    PartyRecord party = ReadFrom(source, fields);
    party.loadedFile = source.takeFile();
    return party;
}

namespace {

// The fields of a state held in memory: its RAM image, or the bytes themselves.
class ImageSource {
public:
    ImageSource(const Bytes& file, const std::string& name, SaveStateKind kind) : kind_(kind) {
        if (InContainer(kind)) {
            container_ = TakeApart(file, name, kind);
        }
        bytes_ = std::make_unique<ImageFieldBytes>(
            container_ ? std::span<const std::uint8_t>(container_->ram())
                       : std::span<const std::uint8_t>(file));
    }

    int number(Field field, int character) const {
        return ReadField(*bytes_, kind_, field, character);
    }
    std::string name(int character) const { return ReadNameField(*bytes_, kind_, character); }

private:
    SaveStateKind kind_;
    std::unique_ptr<RamContainer> container_;
    std::unique_ptr<FieldBytes> bytes_;
};

} // namespace

PartyRecord ReadPartyOf(Bytes file, const std::string& name, SaveStateKind kind) {
    ImageSource source(file, name, kind);
    PartyRecord party = ReadFrom(source, EveryField());
    party.loadedFile = std::move(file);
    return party;
}

Bytes WithWrites(const Bytes& file, const std::string& name, SaveStateKind kind,
                 std::span<const FieldWrite> writes) {
    if (InContainer(kind)) {
        return RebuiltContainer(file, name, kind, [&](std::span<std::uint8_t> ram) {
            WriteEach(ImageFieldBytes(ram), kind, writes);
        });
    }
    Bytes written = file;
    WriteEach(ImageFieldBytes(std::span<std::uint8_t>(written)), kind, writes);
    return written;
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

Bytes StoreWrites(const std::string& fileName, SaveStateKind kind, const Bytes& loadedFile,
                  std::span<const FieldWrite> writes, RequiredSpan required) {
    if (InContainer(kind)) {
        return StoreContainer(fileName, kind, loadedFile, [&](std::span<std::uint8_t> ram) {
            WriteEach(ImageFieldBytes(ram), kind, writes);
        });
    }
    if (required == RequiredSpan::CharacterBlocks) {
        RequireBlocksInside(fileName, kind);
    } else {
        for (const FieldWrite& write : writes) {
            RequireFieldInside(fileName, kind, write.field, write.character);
        }
    }
    RequireFileUnchanged(fileName, loadedFile);
    // The offsets of an in-place kind count from the file's first byte, so the file as it will
    // be is the loaded one with the same writes.
    Bytes written = loadedFile;
    WriteEach(ImageFieldBytes(std::span<std::uint8_t>(written)), kind, writes);
    WriteEach(FileFieldBytes(fileName), kind, writes);
    return written;
}

bool HoldsEveryWrite(const PartyRecord& read, std::span<const FieldWrite> writes) {
    return std::all_of(writes.begin(), writes.end(), [&read](const FieldWrite& write) {
        if (write.field == Field::Name) {
            return read.characters[static_cast<std::size_t>(write.character - 1)].name ==
                   NameAsStored(write.name);
        }
        const auto& numbers =
            InfoOf(write.field).region == Region::Party
                ? read.party
                : read.characters[static_cast<std::size_t>(write.character - 1)].numbers;
        const auto stored = numbers.find(write.field);
        return stored != numbers.end() && stored->second == write.value;
    });
}
