#include "layout/StateStorage.h"

#include "layout/FieldAccess.h"

namespace {

// A state held in memory: the face writes its bytes and says so; there is no file to check and no
// backup to keep.
class HeldBytes : public StateStorage {
public:
    explicit HeldBytes(Bytes saved) : saved_(std::move(saved)) {}

    // A save over bytes requires what a save of the file requires of it; a file is checked by
    // its store, under its locks.
    void requireBeforeWorkingOut(const std::string& name, std::span<const ByteSpan> required,
                                 std::size_t imageSize) const override {
        RequireSpansInside(required, static_cast<long long>(imageSize), name);
    }
    std::optional<PartyRecord> store(const std::string&, SaveStateKind, const Bytes&,
                                     const PreparedChange&) override {
        return std::nullopt;
    }
    std::optional<PartyRecord> holdsNow(const std::string&, SaveStateKind) const override {
        return std::nullopt;
    }
    void requireWritable(const std::string&) const override {}
    const Bytes& saved(const Bytes&) const override { return saved_; }
    void written(const Bytes& bytes) override { saved_ = bytes; }
    void keepBackupsIn(std::optional<BackupFolder>) override {}
    std::vector<Backup> backups(const std::string&) const override { return {}; }
    Bytes backupBytes(const Backup& backup, const std::string& name) const override {
        throw EFOpenError(backup.path, "no backups are kept of " + name);
    }
    PartyRecord restore(const std::string& name, SaveStateKind, const Bytes&,
                        const Backup&) override {
        throw EFOpenError(name, "a state held in memory has no backups");
    }

private:
    Bytes saved_; // what the file held at the open or the last written
};

} // namespace

std::unique_ptr<StateStorage> HeldBytesStorage(Bytes saved) {
    return std::make_unique<HeldBytes>(std::move(saved));
}
