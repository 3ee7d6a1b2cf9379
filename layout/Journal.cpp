#include "layout/Journal.h"

#include "layout/BackupNames.h"
#include "layout/FieldAccess.h"
#include "savestate/Paths.h"
#include "savestate/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <variant>

namespace {

// The journal's bytes: "VZJOURNAL2", then each as a little-endian u64 length and its bytes: the
// state's file name, the file as it was, the file as the save makes it; last a u64 FNV-1a of all
// before it. The first editions wrote "VZJOURNAL1": the file's device and inode, the spans the
// save wrote, the file as it was.
constexpr std::string_view Magic = "VZJOURNAL2";
constexpr std::string_view FirstMagic = "VZJOURNAL1";
static_assert(Magic.starts_with(JournalSignature) && FirstMagic.starts_with(JournalSignature));
constexpr std::uint64_t HashStart = 14695981039346656037ull;
constexpr std::uint64_t HashPrime = 1099511628211ull;
constexpr std::size_t LongestName = 4096;
// Two states and a name: nothing larger is read as a journal.
constexpr std::size_t LargestJournal = 2 * LargestStateFile + LongestName + 64;

constexpr std::string_view BesideEnd = ".vzjournal";
constexpr std::string_view BesideTemporaryStart = ".vzjournal-new-";
constexpr std::string_view InBackupsEnd = "journal";

void PutNumber(Bytes& to, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void PutPart(Bytes& to, std::span<const std::uint8_t> part) {
    PutNumber(to, part.size());
    to.insert(to.end(), part.begin(), part.end());
}

struct Span {
    std::uint64_t offset = 0, count = 0;
};

// What a journal says. A first edition's journal knows the old bytes only: after is none, and
// the spans say where the save wrote.
struct Record {
    std::string name;
    Bytes before;
    std::optional<Bytes> after;
    std::vector<Span> spans;
};

// Reads the journal's numbers as 64-bit values and every length against what is left, so that
// no number of a damaged journal reaches an offset unchecked.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> number() {
        if (bytes_.size() - at_ < 8) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            value |= std::uint64_t(bytes_[at_ + i]) << (8 * i);
        }
        at_ += 8;
        return value;
    }
    std::optional<Bytes> part(std::size_t largest) {
        const std::optional<std::uint64_t> size = number();
        if (!size || *size > largest || *size > bytes_.size() - at_) {
            return std::nullopt;
        }
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at_);
        at_ += static_cast<std::size_t>(*size);
        return Bytes(from, from + static_cast<std::ptrdiff_t>(*size));
    }
    bool ended() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = Magic.size();
};

bool Begins(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The spans of a first edition's journal: each inside the file as it was, none over another.
std::optional<std::vector<Span>> SpansOf(Reader& reader, std::size_t largest) {
    const std::optional<std::uint64_t> count = reader.number();
    if (!count || *count > largest) {
        return std::nullopt;
    }
    std::vector<Span> spans;
    for (std::uint64_t n = 0; n < *count; ++n) {
        const auto offset = reader.number(), length = reader.number();
        if (!offset || !length) {
            return std::nullopt;
        }
        spans.push_back({*offset, *length});
    }
    return spans;
}

bool SpansFit(std::vector<Span> spans, std::uint64_t size) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });
    std::uint64_t end = 0;
    for (const Span& span : spans) {
        if (span.offset > size || span.count > size - span.offset || span.offset < end) {
            return false;
        }
        end = span.offset + span.count;
    }
    return true;
}

// The record, or why the bytes are no journal that can be trusted.
std::variant<Record, std::string> Parse(std::span<const std::uint8_t> bytes) {
    const bool first = Begins(bytes, FirstMagic);
    if (!first && !Begins(bytes, Magic)) {
        return std::string("it does not begin as a journal of the editor");
    }
    if (bytes.size() < Magic.size() + 8) {
        return std::string("it was cut short");
    }
    std::uint64_t stored = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        stored |= std::uint64_t(bytes[bytes.size() - 8 + i]) << (8 * i);
    }
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - 8);
    if (Fnv1a(body, HashStart, HashPrime) != stored) {
        return std::string("it was cut short or damaged: its checksum does not match");
    }
    Reader reader(body);
    Record record;
    if (first) {
        const auto device = reader.number(), inode = reader.number();
        std::optional<std::vector<Span>> spans = SpansOf(reader, LargestStateFile);
        std::optional<Bytes> before = reader.part(LargestStateFile);
        if (!device || !inode || !spans || !before || !reader.ended()) {
            return std::string("its lengths do not add up");
        }
        if (!SpansFit(*spans, before->size())) {
            return std::string("its spans lie outside the file or over each other");
        }
        record.before = std::move(*before);
        record.spans = std::move(*spans);
        return record;
    }
    std::optional<Bytes> name = reader.part(LongestName);
    std::optional<Bytes> before = reader.part(LargestStateFile);
    std::optional<Bytes> after = reader.part(LargestStateFile);
    if (!name || !before || !after || !reader.ended()) {
        return std::string("its lengths do not add up");
    }
    record.name.assign(name->begin(), name->end());
    record.before = std::move(*before);
    record.after = std::move(*after);
    return record;
}

// Whether every byte of the file shows one of the journal's two versions of it: what a save of
// it that stopped half-way leaves, whichever of its writes reached the disk, and nothing another
// program wrote. A first edition's journal knows only that the save wrote inside its spans.
bool Explains(const Record& record, const Bytes& now) {
    const Bytes& before = record.before;
    if (!record.after) {
        std::vector<bool> written(before.size(), false);
        for (const Span& span : record.spans) {
            std::fill_n(written.begin() + static_cast<std::ptrdiff_t>(span.offset),
                        static_cast<std::ptrdiff_t>(span.count), true);
        }
        for (std::size_t i = 0; i < now.size() && now.size() == before.size(); ++i) {
            if (!written[i] && now[i] != before[i]) {
                return false;
            }
        }
        return now.size() == before.size();
    }
    const Bytes& after = *record.after;
    if (now.size() != before.size() && now.size() != after.size()) {
        return false;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool old = i < before.size() && now[i] == before[i];
        const bool made = i < after.size() && now[i] == after[i];
        const bool room = i >= before.size() && now[i] == 0; // taken, not yet written
        if (!old && !made && !room) {
            return false;
        }
    }
    return true;
}

std::string BackupsJournalName(const std::string& state) {
    return GroupOf(state) + std::string(InBackupsEnd);
}

std::string CannotKeepJournal(const std::string& state, const std::string& why) {
    return "Cannot keep the journal of the save of " + state + ": " + why + "; nothing was written";
}

// A journal that was found where a state's journal lies and that is held to the file.
struct Found {
    const HeldFolder* folder;
    std::string name;
    bool ownName; // named after this very file, not only after a file of its name
};

// What an open's failure says after its file's name, so that the journal's words can carry it.
std::string ReasonOf(const EVelmoraError& error, const std::string& state) {
    std::string words = error.what();
    for (const std::string& start :
         {"Cannot open file " + state + ": ", "Cannot save file " + state + ": "}) {
        if (words.starts_with(start)) {
            return words.substr(start.size());
        }
    }
    return words;
}

// The journal under a name of its own that the open no longer looks at, so that the player
// keeps it and the next save has the journal's place; where it cannot be moved, as it is.
std::string SetAside(const Found& found) {
    const std::string kept = ReadableOf(found.name) + "~kept-" + StampNow() + ".journal";
    int error = 0;
    return found.folder->place(found.name, kept, error) == Placing::Done
               ? found.folder->pathOf(kept)
               : found.folder->pathOf(found.name);
}

// Puts the old file back over a mix, under the locks the judging took.
void PutBack(LockedFile file, const Record& record, const Bytes& now) {
    const InPlaceChange change(std::move(file), now);
    if (now.size() != record.before.size()) {
        change.replaceWhole(record.before);
        return;
    }
    std::vector<ByteChange> changes;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != record.before[i]) {
            changes.push_back({static_cast<int>(i), record.before[i]});
        }
    }
    change.write(changes);
}

std::variant<Record, std::string> ReadRecord(const Found& found, bool& there) {
    int error = 0;
    std::uintmax_t size = 0;
    const std::optional<Bytes> bytes = found.folder->read(found.name, LargestJournal, error, size);
    there = bytes || error != ENOENT;
    if (bytes) {
        return Parse(*bytes);
    }
    if (error == EFBIG) {
        return "it is larger than any journal (" + std::to_string(size) + " bytes)";
    }
    return "it cannot be read: " + OpenFailureReason(error);
}

// The file held under its locks while its journal is judged, so that a save still running (it
// holds them until its journal ends) is never judged half-way; for writing where it can be.
struct HeldState {
    std::optional<LockedFile> file;
    std::string cannotWrite; // why it is held for reading only
};

HeldState Hold(const std::string& state) {
    HeldState held;
    try {
        held.file.emplace(state, FileAccess::ReadWrite, LockedFile::Identity::StillNamed);
    } catch (const EFileBusyError&) {
        throw;
    } catch (const EFOpenError& refused) {
        held.cannotWrite = ReasonOf(refused, state);
        held.file.emplace(state, FileAccess::Read, LockedFile::Identity::StillNamed);
    }
    return held;
}

std::optional<std::string> Judge(const std::string& state, const Found& found) {
    if (!found.folder->holds(found.name)) {
        return std::nullopt; // no journal: the file is not locked for nothing
    }
    HeldState held = Hold(state);
    bool there = false;
    const std::variant<Record, std::string> parsed = ReadRecord(found, there);
    if (!there) {
        return std::nullopt; // the save it was of has ended meanwhile
    }
    const std::string path = found.folder->pathOf(found.name);
    if (const std::string* why = std::get_if<std::string>(&parsed)) {
        if (!found.ownName) {
            return std::nullopt; // a journal of another file of the same name, perhaps
        }
        return "The journal " + path + " of the last save of " + state + " cannot be used (" +
               *why + "), so whether that save ended is not known; the file was left as it is, " +
               "and the journal kept as " + SetAside(found) +
               ": check the file (Restore puts an earlier version back) and remove the journal "
               "then";
    }
    const Record& record = std::get<Record>(parsed);
    const Bytes now = held.file->readAll(LargestStateFile);
    const bool ours = found.ownName || record.name == LastPartOf(state);
    if (now == record.before) {
        if (found.ownName) {
            found.folder->remove(found.name); // stopped before its first byte: nothing to undo
        }
        return std::nullopt;
    }
    if (!ours || !Explains(record, now)) {
        if (!found.ownName) {
            return std::nullopt;
        }
        return "The last save of " + state +
               " was stopped half-way, but another program has written the file since; it was "
               "left as it is, and the journal of that save kept as " +
               SetAside(found) + ": remove it once the file is as you want it";
    }
    try {
        if (!held.cannotWrite.empty()) {
            throw EFOpenError(state, held.cannotWrite);
        }
        PutBack(std::move(*held.file), record, now);
    } catch (const EVelmoraError& failed) {
        throw EFOpenError(state, "its last save was stopped half-way, and it cannot be put back "
                                 "now (" +
                                     ReasonOf(failed, state) + "); its journal " + path +
                                     " is kept, and the next open where the file can be written "
                                     "puts it back");
    }
    found.folder->remove(found.name); // where it stays, the next open finds the file whole
    return "The last save of " + state +
           " was stopped half-way; the file was put back as it was before that save";
}

} // namespace

std::string JournalNameBeside(const std::string& state) {
    const std::string name = LastPartOf(state);
    const std::string plain = "." + name + std::string(BesideEnd);
    if (plain.size() <= NAME_MAX) {
        return plain;
    }
    return "." + ReadableOf(name) + "~" + ShortHash(name) + std::string(BesideEnd);
}

Bytes JournalBytes(const std::string& state, const Bytes& before, const Bytes& after) {
    Bytes bytes(Magic.begin(), Magic.end());
    const std::string name = LastPartOf(state);
    PutPart(bytes, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    PutPart(bytes, before);
    PutPart(bytes, after);
    PutNumber(bytes, Fnv1a(bytes, HashStart, HashPrime));
    return bytes;
}

namespace {

// Where a folder cannot take a new file at all; any other failure is the disk's, and no other
// folder is tried.
bool CannotMakeFilesIn(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

// The journal in the folder under its name, flushed; 0 or the errno, and then no name of it left.
int KeepIn(const HeldFolder& folder, std::string_view temporaryStart, const std::string& name,
           const Bytes& bytes) {
    const Temporary temporary = folder.writtenTemporary(temporaryStart, bytes);
    if (temporary.error != 0) {
        return temporary.error;
    }
    const int error = folder.rename(temporary.name, name);
    if (error != 0) {
        folder.forget(temporary.name);
        folder.forget(name); // a name the disk may not keep must not outlive the save
    }
    return error;
}

} // namespace

std::optional<SaveJournal> SaveJournal::Begin(const std::string& state, const Bytes& before,
                                              const Bytes& after,
                                              const std::optional<BackupFolder>& backups,
                                              bool required) {
    const Bytes bytes = JournalBytes(state, before, after);
    const std::string named = FileNamedBy(state);
    const std::string target = named.empty() ? state : named;
    int error = 0;
    if (std::optional<HeldFolder> beside = HeldFolder::Open(FolderOf(target), error)) {
        beside->sweep(BesideTemporaryStart);
        const std::string name = JournalNameBeside(target);
        error = KeepIn(*beside, BesideTemporaryStart, name, bytes);
        if (error == 0) {
            return SaveJournal(std::move(*beside), name, state);
        }
    }
    const auto cannot = [&](int why) {
        return EBackupError(CannotKeepJournal(state, WriteFailureReason(why)));
    };
    if (!CannotMakeFilesIn(error)) {
        throw cannot(error);
    }
    std::optional<HeldFolder> folder;
    try {
        folder = backups ? backups->hold(true, state) : std::nullopt;
    } catch (const EBackupError&) {
        // The folder beside said why first.
    }
    if (folder) {
        const std::string name = BackupsJournalName(state);
        const int fallback = KeepIn(*folder, BackupTemporaryStart, name, bytes);
        if (fallback == 0) {
            return SaveJournal(std::move(*folder), name, state);
        }
        if (!CannotMakeFilesIn(fallback)) {
            throw cannot(fallback);
        }
    }
    if (required) {
        throw cannot(error);
    }
    return std::nullopt; // without backups, the player chose to keep nothing of the state
}

void SaveJournal::end() const {
    if (const int error = folder_.remove(name_); error != 0 && error != ENOENT) {
        throw EFlushError(state_, WriteFailureReason(error));
    }
}

std::optional<std::string> PlayBackJournal(const std::string& state,
                                           const std::optional<BackupFolder>& backups) {
    const std::string target = FileNamedBy(state);
    if (target.empty()) {
        return std::nullopt; // no file: the open says why
    }
    int error = 0;
    if (const std::optional<HeldFolder> beside = HeldFolder::Open(FolderOf(target), error)) {
        beside->sweep(BesideTemporaryStart);
        if (std::optional<std::string> said =
                Judge(state, {&*beside, JournalNameBeside(target), true})) {
            return said;
        }
    }
    std::optional<HeldFolder> folder;
    try {
        folder = backups ? backups->hold(false, state) : std::nullopt;
    } catch (const EBackupError&) {
        return std::nullopt; // no journal can have been kept there
    }
    if (!folder) {
        return std::nullopt;
    }
    const std::string own = BackupsJournalName(state);
    if (std::optional<std::string> said = Judge(state, {&*folder, own, true})) {
        return said;
    }
    // Kept under the state's path of another mount: found by the file's name and what it holds.
    const std::string sameName = ReadableOf(LastPartOf(state)) + "~";
    for (const FolderEntry& file : folder->files(error).value_or(std::vector<FolderEntry>{})) {
        if (file.name != own && file.name.starts_with(sameName) &&
            file.name.ends_with("~" + std::string(InBackupsEnd))) {
            if (std::optional<std::string> said = Judge(state, {&*folder, file.name, false})) {
                return said;
            }
        }
    }
    return std::nullopt;
}
