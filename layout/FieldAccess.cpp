#include "layout/FieldAccess.h"

#include "savestate/Zlib.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace {

static_assert(std::all_of(FieldTable.begin(), FieldTable.end(),
                          [](const FieldInfo& info) {
                              return info.encoding != Encoding::Text || info.width <= MaxTextCount;
                          }),
              "every name fits the codec's longest text");

const FieldInfo& NumericField(Field field) {
    const FieldInfo& info = InfoOf(field);
    if (info.encoding == Encoding::Text) {
        throw ERangeError("The field " + std::string(info.name) + " holds a text, not a number");
    }
    return info;
}

} // namespace

int ReadField(const std::string& fileName, SaveStateKind kind, Field field, int character) {
    const FieldInfo& info = NumericField(field);
    const int offset = FieldOffset(kind, field, character);
    switch (info.encoding) {
    case Encoding::Word:
        return ReadWordAt(offset, fileName);
    case Encoding::Triple:
        return ReadTripleAt(offset, fileName);
    default:
        return ReadByteAt(offset, fileName);
    }
}

void WriteField(const std::string& fileName, SaveStateKind kind, Field field, int character,
                int value) {
    const FieldInfo& info = NumericField(field);
    const int offset = FieldOffset(kind, field, character);
    switch (info.encoding) {
    case Encoding::Word:
        WriteWordAt(offset, fileName, value);
        break;
    case Encoding::Triple:
        WriteTripleAt(offset, fileName, value);
        break;
    default:
        WriteByteAt(offset, fileName, value);
        break;
    }
}

std::string ReadNameField(const std::string& fileName, SaveStateKind kind, int character,
                          const GlyphTable& table) {
    std::string text;
    ReadTextAt(FieldOffset(kind, Field::Name, character), fileName, InfoOf(Field::Name).width,
               table, text);
    return text;
}

void WriteNameField(const std::string& fileName, SaveStateKind kind, int character,
                    const std::string& text, const GlyphTable& table) {
    WriteTextAt(FieldOffset(kind, Field::Name, character), fileName, InfoOf(Field::Name).width,
                text, table);
}

void RequireBlocksInside(const std::string& fileName, SaveStateKind kind) {
    const int first = FieldOffset(kind, Field::Job, 1);
    int last = first;
    for (const FieldInfo& field : FieldTable) {
        if (field.region != Region::Party) {
            last = std::max(last, FieldOffset(kind, field.field, 4) + field.width - 1);
        }
    }
    RequireInsideFile(first, last - first + 1, fileName, FileAccess::ReadWrite);
}

void RequireFieldInside(const std::string& fileName, SaveStateKind kind, Field field,
                        int character) {
    RequireInsideFile(FieldOffset(kind, field, character), InfoOf(field).width, fileName,
                      FileAccess::ReadWrite);
}

namespace {

// A field's bytes inside the RAM image; a table offset beyond it is a fault of the table.
std::span<const std::uint8_t> FieldBytes(std::span<const std::uint8_t> ram, SaveStateKind kind,
                                         Field field, int character) {
    const auto offset = static_cast<std::size_t>(FieldOffset(kind, field, character));
    const auto width = static_cast<std::size_t>(InfoOf(field).width);
    if (offset + width > ram.size()) {
        throw ERangeError("The field " + std::string(InfoOf(field).name) +
                          " lies beyond the cartridge RAM");
    }
    return ram.subspan(offset, width);
}

std::span<std::uint8_t> FieldBytes(std::span<std::uint8_t> ram, SaveStateKind kind, Field field,
                                   int character) {
    const auto place = FieldBytes(std::span<const std::uint8_t>(ram), kind, field, character);
    return ram.subspan(static_cast<std::size_t>(place.data() - ram.data()), place.size());
}

// Files no larger than a state's header and its largest body.
constexpr std::size_t LargestContainer = RamContainer::LargestBody + 64;

} // namespace

int ReadField(std::span<const std::uint8_t> ram, SaveStateKind kind, Field field, int character) {
    NumericField(field);
    int value = 0;
    const auto bytes = FieldBytes(ram, kind, field, character);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= static_cast<int>(bytes[i]) << (8 * i);
    }
    return value;
}

void WriteField(std::span<std::uint8_t> ram, SaveStateKind kind, Field field, int character,
                int value) {
    const FieldInfo& info = NumericField(field);
    const long long largest = (1LL << (8 * info.width)) - 1;
    if (value < 0 || value > largest) {
        throw ERangeError("Value " + std::to_string(value) + " does not fit the field " +
                          std::string(info.name) + " (0 to " + std::to_string(largest) + ")");
    }
    const auto bytes = FieldBytes(ram, kind, field, character);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string ReadNameField(std::span<const std::uint8_t> ram, SaveStateKind kind, int character,
                          const GlyphTable& table) {
    return DecodeText(FieldBytes(ram, kind, Field::Name, character), table);
}

void WriteNameField(std::span<std::uint8_t> ram, SaveStateKind kind, int character,
                    const std::string& text, const GlyphTable& table) {
    const auto bytes = FieldBytes(ram, kind, Field::Name, character);
    const std::vector<int> codes = EncodeText(text, static_cast<int>(bytes.size()), table);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(codes[i]);
    }
}

std::unique_ptr<RamContainer> ParseContainer(const Bytes& file, const std::string& fileName,
                                             SaveStateKind kind) {
    if (const ParseState parse = LayoutOf(kind).parse) {
        return parse(file, fileName);
    }
    throw EFormatError(fileName + " is no container state");
}

namespace {

// Whatever fails inside a codec reaches the player as a failure of the file, in plain words; a
// library's own words ("vector::_M_range_insert") would tell them nothing.
template <typename Work>
auto NamingTheFile(const std::string& fileName, const char* doing, Work work) {
    try {
        return work();
    } catch (const EVelmoraError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EFormatError("Cannot " + std::string(doing) + " " + fileName +
                           ": there is not enough memory");
    } catch (const std::exception&) {
        throw EFormatError("Cannot " + std::string(doing) + " " + fileName +
                           ": it is damaged in a way this editor does not know; nothing was "
                           "written");
    }
}

} // namespace

LoadedContainer LoadContainer(const std::string& fileName, SaveStateKind kind) {
    return NamingTheFile(fileName, "read", [&] {
        Bytes file = ReadWholeFile(fileName, LargestContainer);
        std::unique_ptr<RamContainer> state = ParseContainer(file, fileName, kind);
        return LoadedContainer{std::move(file), std::move(state)};
    });
}

Bytes StoreContainer(const std::string& fileName, SaveStateKind kind, const Bytes& loadedFile,
                     const std::function<void(std::span<std::uint8_t> ram)>& edit) {
    const Bytes rebuilt = NamingTheFile(fileName, "save", [&] {
        const std::unique_ptr<RamContainer> state = ParseContainer(loadedFile, fileName, kind);
        edit(state->ram());
        return state->Rebuild();
    });
    ReplaceWholeFile(fileName, loadedFile, rebuilt);
    return rebuilt;
}

Bytes ReadInPlaceFile(const std::string& fileName) {
    return ReadWholeFile(fileName, LargestContainer);
}

void RequireInPlaceUnchanged(const std::string& fileName, const Bytes& loadedFile) {
    if (ReadWholeFile(fileName, LargestContainer) != loadedFile) {
        throw EFileChangedError("The file " + fileName +
                                " changed since it was loaded; load it again");
    }
}

namespace {

// How many first bytes tell a state's kind, also through the gzip around a Mednafen state.
constexpr std::size_t OpeningSize = 512;

bool IsGzip(std::span<const std::uint8_t> start) {
    return start.size() >= 2 && start[0] == 0x1F && start[1] == 0x8B;
}

[[noreturn]] void AnotherKind(const std::string& fileName, const KindLayout& other,
                              SaveStateKind chosen) {
    throw EFormatError(fileName + " is a save state of " + std::string(other.emulator) +
                       ", not of " + std::string(LayoutOf(chosen).emulator) +
                       "; choose its filter");
}

// A gzip file is no state of a kind that is changed in place; a byte written into it would
// break the compressed stream. Named as the state it holds where that is a supported one.
[[noreturn]] void Compressed(const std::string& fileName, std::span<const std::uint8_t> start,
                             SaveStateKind chosen) {
    const Inflated opening = InflateAtMost(start, 16, Wrapping::Gzip);
    for (const KindLayout& other : KindLayouts) {
        if (BeginsWithSignature(opening.bytes, other)) {
            AnotherKind(fileName, other, chosen);
        }
    }
    throw EFormatError(fileName + " is a compressed (gzip) file, not a " +
                       std::string(LayoutOf(chosen).emulator) + " save state");
}

} // namespace

void RequireNotAnotherKind(const std::string& fileName, SaveStateKind kind) {
    const Bytes start = ReadFirstBytes(fileName, OpeningSize);
    for (const KindLayout& other : KindLayouts) {
        if (other.kind != kind && BeginsWithSignature(start, other)) {
            AnotherKind(fileName, other, kind);
        }
    }
    if (InContainer(kind)) {
        return; // its own codec says what it misses
    }
    if (IsGzip(start)) {
        Compressed(fileName, start, kind);
    }
    const KindLayout& chosen = LayoutOf(kind);
    if (!chosen.signatures.front().empty() && !BeginsWithSignature(start, chosen)) {
        throw EFormatError(fileName + " is not a " + std::string(chosen.emulator) +
                           " save state: it does not begin with " +
                           std::string(chosen.signatures.front()));
    }
}
