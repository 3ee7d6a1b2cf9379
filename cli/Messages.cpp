/*
 * Makes text fit for messages: control characters are spelled out, and a long value becomes its
 * first bytes and its length. Escaped works alone and sets no bound on length; WithoutTheValue
 * relies on Shortened and rewrites a message through ReplaceEach.
 */
#include "cli/Messages.h"

std::string Escaped(std::string_view text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F || c1) {
            const auto code = c1 ? static_cast<unsigned char>(text[++i]) : byte;
            static constexpr char Hex[] = "0123456789abcdef";
            escaped += c1 ? "\\u00" : "\\x";
            escaped += Hex[code >> 4];
            escaped += Hex[code & 0xF];
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

namespace {

// The search resumes after the inserted text, which may hold the run again. The run must not be
// empty, or it would match without end.
void ReplaceEach(std::string& text, std::string_view run, std::string_view with) {
    for (std::size_t at = text.find(run); at != std::string::npos;
         at = text.find(run, at + with.size())) {
        text.replace(at, run.size(), with);
    }
}

} // namespace

std::string Shortened(std::string_view text) {
    if (text.size() <= QuotedAtMost) {
        return std::string(text);
    }
    // A UTF-8 sequence is at most four bytes: the cut goes back over three continuation bytes
    // at most, whatever the text holds.
    std::size_t cut = QuotedAtMost;
    // The byte at the cut is the first left out: if it continues a letter begun at byte 39, the
    // cut moves to 39.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes)";
}

std::string WithoutTheValue(std::string_view why, std::string_view value) {
    std::string said(why);
    if (value.size() > QuotedAtMost) {
        // Quoted runs go first, as shortening the bare value would change them too.
        ReplaceEach(said, "'" + std::string(value) + "'", "the value");
        ReplaceEach(said, value, Shortened(value));
    }
    return said;
}
