/*
 * Turns a field and a character into an offset and moves the bytes there through FieldBytes, which
 * hides whether a file or an image in memory lies beneath. For kinds that keep the RAM inside a
 * container, the layout's codec parses the state, an edit changes its image and the codec rebuilds
 * the file around it. The checks at the end look at a file's first bytes and refuse one that
 * belongs to something else. ParseImage has the signature of such a codec, for files that are
 * themselves the image.
 */
#include "layout/FieldAccess.h"

#include "savestate/Functions.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace {

// Checked while compiling: a text field in the table wider than the codec can take stops the build
// instead of failing when a name is read or written.
static_assert(std::all_of(FieldTable.begin(), FieldTable.end(),
                          [](const FieldInfo& info) {
                              return info.encoding != Encoding::Text || info.width <= MaxTextCount;
                          }),
              "every name fits the codec's longest text");

// Both numeric paths pass through here before an offset is worked out, so a text field is refused
// without touching a byte.
const FieldInfo& NumericField(Field field) {
    const FieldInfo& info = InfoOf(field);
    if (info.encoding == Encoding::Text) {
        throw ERangeError("The field " + std::string(info.name) + " holds a text, not a number");
    }
    return info;
}

} // namespace

// Job of the first character is taken as the lowest byte, so a table with a field below it would
// need another start. The end is the furthest last byte among the last character's fields, leaving
// out those of the party. Both ends count, hence the added one: bytes 100 to 227 make a length of
// 128.
ByteSpan CharacterBlocksSpan(SaveStateKind kind) {
    const int first = FieldOffset(kind, Field::Job, 1);
    int last = first;
    for (const FieldInfo& field : FieldTable) {
        if (field.region != Region::Party) {
            last = std::max(last, FieldOffset(kind, field.field, CharacterCount) + field.width - 1);
        }
    }
    return {first, last - first + 1};
}

FileFieldBytes::FileFieldBytes(const std::string& fileName) : fileName_(fileName) {}

int FileFieldBytes::byteAt(int offset) const {
    return ReadByteAt(offset, fileName_);
}

void FileFieldBytes::put(int offset, std::span<const std::uint8_t> bytes) {
    // The loop writes each byte by a call of its own, so the whole span is checked first;
    // otherwise a field across the end would be left half written.
    RequireInsideFile(offset, static_cast<int>(bytes.size()), fileName_, FileAccess::Write);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        WriteByteAt(offset + static_cast<int>(i), fileName_, bytes[i]);
    }
}

// writable_ stays empty here, which is how put knows that it must refuse.
ImageFieldBytes::ImageFieldBytes(std::span<const std::uint8_t> image, std::string name)
    : view_(image), name_(std::move(name)) {}

// Both spans look at the same bytes, so byteAt sees what put has written. Nothing is copied: the
// image must outlive this object and keep its place in memory.
ImageFieldBytes::ImageFieldBytes(std::span<std::uint8_t> image, std::string name)
    : view_(image), writable_(image), name_(std::move(name)) {}

// A byte beyond the image fails as the file's own cycle fails there.
int ImageFieldBytes::byteAt(int offset) const {
    const auto size = static_cast<long long>(view_.size());
    if (offset < 0 || offset >= size) {
        throw EReadError(LockedFile::ShorterMessage("read", offset, name_, size));
    }
    return view_[static_cast<std::size_t>(offset)];
}

void ImageFieldBytes::put(int offset, std::span<const std::uint8_t> bytes) {
    if (writable_.empty()) {
        throw ERangeError("The bytes of " + name_ + " are only to be read here");
    }
    const auto size = static_cast<long long>(view_.size());
    // The sum is made in long long, so an offset near the top of int cannot overflow. With 8192
    // bytes, four at 8188 end exactly at 8192 and pass, while four at 8190 would end at 8194 and
    // are refused.
    if (offset < 0 || offset + static_cast<long long>(bytes.size()) > size) {
        // The message names the first byte that is not there: 8192 for a span that starts inside
        // and runs over the end, the offset itself for one that starts beyond it.
        throw EWriteError(
            LockedFile::ShorterMessage("write", std::max<long long>(size, offset), name_, size));
    }
    std::copy(bytes.begin(), bytes.end(), writable_.begin() + offset);
}

int ReadField(const FieldBytes& bytes, SaveStateKind kind, Field field, int character) {
    const FieldInfo& info = NumericField(field);
    const int offset = FieldOffset(kind, field, character);
    int value = 0;
    // The lowest byte comes first: 0x34 followed by 0x12 gives 0x34 | 0x12 << 8, which is 0x1234.
    for (int i = 0; i < info.width; ++i) {
        value |= bytes.byteAt(offset + i) << (8 * i);
    }
    return value;
}

void WriteField(FieldBytes& bytes, SaveStateKind kind, Field field, int character, int value) {
    const FieldInfo& info = NumericField(field);
    // A width of 2 gives 65535. The shift is made in long long because at a width of 4 it would go
    // beyond int.
    const long long largest = (1LL << (8 * info.width)) - 1;
    if (value < 0 || value > largest) {
        throw ERangeError("Value " + std::to_string(value) + " does not fit the field " +
                          std::string(info.name) + " (0 to " + std::to_string(largest) + ")");
    }
    // The bytes are gathered and handed over in one put, so that its bounds check covers the whole
    // field. 300 in two bytes becomes 44, then 1.
    std::vector<std::uint8_t> littleEndian;
    for (int i = 0; i < info.width; ++i) {
        littleEndian.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    bytes.put(FieldOffset(kind, field, character), littleEndian);
}

std::string ReadNameField(const FieldBytes& bytes, SaveStateKind kind, int character) {
    const int offset = FieldOffset(kind, Field::Name, character);
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < InfoOf(Field::Name).width; ++i) {
        codes.push_back(static_cast<std::uint8_t>(bytes.byteAt(offset + i)));
    }
    return DecodeText(codes, GameGlyphs());
}

void WriteNameField(FieldBytes& bytes, SaveStateKind kind, int character, const std::string& text) {
    const std::vector<int> codes = EncodeText(text, InfoOf(Field::Name).width, GameGlyphs());
    bytes.put(FieldOffset(kind, Field::Name, character),
              std::vector<std::uint8_t>(codes.begin(), codes.end()));
}

// Lets a codec's exceptions through as they are; TakeApart and RebuiltContainer call it inside
// NamingTheFile, which words them for the player.
std::unique_ptr<RamContainer> ParseContainer(const Bytes& file, const std::string& fileName,
                                             SaveStateKind kind) {
    const KindLayout& layout = LayoutOf(kind);
    return layout.parse(file, fileName, layout);
}

namespace {

// Whatever fails inside a codec reaches the player as a failure of the file, in plain words; a
// library's own words ("vector::_M_range_insert") would tell them nothing.
template <typename Work>
auto NamingTheFile(const std::string& fileName, const char* doing, Work work) {
    // Handlers are tried in order. The editor's own errors come first, to keep their type and
    // words, and bad_alloc must stand before std::exception, its base, or a lack of memory would
    // be reported as damage.
    try {
        return work();
    } catch (const EVelmoraError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EFormatError("Cannot " + std::string(doing) + " " + fileName +
                           ": there is not enough memory");
    } catch (const std::exception&) {
        throw EFormatError("Cannot " + std::string(doing) + " " + fileName +
                           ": it is damaged in a way this editor does not know");
    }
}

} // namespace

std::unique_ptr<RamContainer> TakeApart(const Bytes& file, const std::string& fileName,
                                        SaveStateKind kind) {
    return NamingTheFile(fileName, "read", [&] { return ParseContainer(file, fileName, kind); });
}

Bytes RebuiltContainer(
    const Bytes& file, const std::string& fileName, SaveStateKind kind,
    const std::function<void(const RamContainer& state, std::span<std::uint8_t> ram)>& edit) {
    // The state is parsed afresh from file, which stays as it was, and edit changes that copy's
    // image before Rebuild. An exception thrown by edit also passes through NamingTheFile.
    return NamingTheFile(fileName, "save", [&] {
        const std::unique_ptr<RamContainer> state = ParseContainer(file, fileName, kind);
        edit(*state, state->ram());
        return state->Rebuild();
    });
}

void RequireBytesUnchanged(const std::string& fileName, const Bytes& heldNow,
                           const Bytes& loadedFile) {
    // The whole file is compared, its length included, so a change far from the edited fields
    // refuses the write too.
    if (heldNow != loadedFile) {
        throw EFileChangedError::SinceLoaded(fileName);
    }
}

namespace {

// How many first bytes tell a state's kind, also through a gzip wrapping around the state.
constexpr std::size_t OpeningSize = 512;

// Bytes that begin as a state of another emulator than the chosen kind's, a kind of the editor or
// not, are refused naming it.
void RequireNoOtherSignature(const std::string& fileName, std::span<const std::uint8_t> start,
                             SaveStateKind chosen) {
    // The editor's kinds are asked before the foreign emulators, since their error carries a kind
    // the player can be offered. The chosen kind is passed over, so its own signature is not
    // reported as another's.
    for (const KindLayout& other : KindLayouts) {
        if (other.kind != chosen && BeginsWithSignature(start, other)) {
            throw EAnotherKindError(fileName, other.kind, chosen);
        }
    }
    if (const auto emulator = ForeignEmulatorOf(start)) {
        throw ForeignStateError(fileName, *emulator, chosen);
    }
    // std::equal reads as many bytes from start as the signature has, so the length must be tested
    // first.
    if (start.size() >= JournalSignature.size() &&
        std::equal(JournalSignature.begin(), JournalSignature.end(), start.begin())) {
        throw JournalFileError(fileName, chosen);
    }
}

// A compressed file is no state of a kind that reads no such stream; a byte written into it would
// break the stream. Named as the state it holds where the editor knows that one.
[[noreturn]] void Compressed(const std::string& fileName, std::span<const std::uint8_t> start,
                             Wrapping wrapping, SaveStateKind chosen) {
    // A few bytes are enough to compare signatures, so the stream is not inflated whole. If none
    // is recognised the general refusal follows, so control never returns to the caller.
    const Inflated opening = InflateAtMost(start, 16, wrapping);
    RequireNoOtherSignature(fileName, opening.bytes, chosen);
    throw CompressedFileError(fileName, wrapping == Wrapping::Gzip ? "gzip" : "zlib", chosen);
}

} // namespace

// No kind's states begin with a zlib stream, so one is refused under every kind; gzip is left to
// the codecs, as Mednafen's states may be gzip.
void RequireOfKind(const std::string& fileName, std::span<const std::uint8_t> start,
                   SaveStateKind kind) {
    // Callers may pass a whole file or just its beginning; the cut makes both judged by the same
    // bytes. first() must not be asked for more than there is, hence the min.
    start = start.first(std::min(start.size(), OpeningSize));
    // Asked before the refusals, so a file that begins as the chosen kind's states do is accepted
    // even if a later test would match it as well.
    if (BeginsAsItsStates(start, LayoutOf(kind))) {
        return;
    }
    RequireNoOtherSignature(fileName, start, kind);
    if (BeginsZlib(start)) {
        Compressed(fileName, start, Wrapping::Zlib, kind);
    }
}

std::unique_ptr<RamContainer> ParseImage(const Bytes& file, const std::string& fileName,
                                         const KindLayout& layout) {
    const std::span<const std::uint8_t> start(file.data(), std::min(file.size(), OpeningSize));
    // Here gzip is refused too, although RequireOfKind lets it pass: this codec takes the file's
    // bytes as the image and unpacks nothing.
    if (BeginsGzip(start)) {
        Compressed(fileName, start, Wrapping::Gzip, layout.kind);
    }
    if (BeginsZlib(start)) {
        Compressed(fileName, start, Wrapping::Zlib, layout.kind);
    }
    // An empty first signature means there is no opening to check, and the file goes on to
    // FileImage::Parse. front() needs the layout to list at least one entry.
    if (!layout.signatures.front().empty() && !BeginsWithSignature(start, layout)) {
        throw EFormatError::NotBeginningWith(fileName,
                                             "a " + std::string(layout.emulator) + " save state",
                                             layout.signatures.front());
    }
    return std::make_unique<FileImage>(FileImage::Parse(file, fileName));
}
