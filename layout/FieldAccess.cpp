#include "layout/FieldAccess.h"

#include <algorithm>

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
