#include "layout/StateStorage.h"

#include "layout/FieldAccess.h"
#include "savestate/Functions.h"

namespace {

// A state held in memory: the face writes its bytes and says so; there is no file to check and no
// backup to keep.
class HeldBytes : public StateStorage, public BytesAFaceWrites {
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

    BytesAFaceWrites* bytesAFaceWrites() override { return this; }
    const BytesAFaceWrites* bytesAFaceWrites() const override { return this; }
    const Bytes& saved() const override { return saved_; }
    void written(const Bytes& bytes) override { saved_ = bytes; }

private:
    Bytes saved_; // what the file held at the open or the last written
};

} // namespace

std::unique_ptr<StateStorage> HeldBytesStorage(Bytes saved) {
    return std::make_unique<HeldBytes>(std::move(saved));
}
