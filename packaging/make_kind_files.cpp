// Writes the desktop's files that list the save-state kinds (the MIME types, the desktop entry, the
// software centre's page, the manual pages) from their templates, so that a kind added to the
// kinds table is in each of them:
//   make_kind_files TEMPLATE OUTPUT [TEMPLATE OUTPUT]...
// A template is its file with placeholders such as @MIME_TYPES@ where the kinds go; every other
// byte is copied as it is. A placeholder of lines stands alone on its line, indented as its lines
// are to be; one of words stands among the words of its line.

#include "layout/FieldTable.h"
#include "layout/KindFiles.h"
#include "layout/SaveStateKind.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A manual's line that a placeholder lengthened is filled to this width, which its hand-written
// lines keep; roff fills the text again anyway, so the width only keeps the source readable.
constexpr std::size_t ManualColumns = 98;

using Lines = std::vector<std::string>;

std::string Xml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// shared-mime-info reads a string's bytes outside printable ASCII as octal escapes ("\001").
std::string MagicValue(std::string_view signature) {
    std::string value;
    for (const char c : signature) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            value += octal;
        } else {
            value += c;
        }
    }
    return Xml(value);
}

// A word of a manual as roff takes it: a hyphen is a minus sign, a backslash an escape.
std::string Roff(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '-') {
            escaped += "\\-";
        } else if (c == '\\') {
            escaped += "\\e";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// "a, b, c or d".
std::string Joined(const Lines& words, std::string_view last) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += i + 1 == words.size() ? std::string(last) : ", ";
        }
        joined += words[i];
    }
    return joined;
}

// The arguments of a roff font macro (.BR, .RB), alternately of one font and the other: the words
// in bold, with a separator in roman between each two.
std::string BoldWords(const Lines& words, std::string_view last) {
    std::string arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            arguments += " " + Quoted(i + 1 == words.size() ? last : ", ") + " ";
        }
        arguments += words[i];
    }
    return arguments;
}

Lines MimeTypes() {
    Lines lines;
    for (const KindLayout& layout : KindLayouts) {
        const KindFiles& files = FilesOf(layout.kind);
        lines.push_back("<mime-type type=\"" + Xml(files.mimeType) + "\">");
        lines.push_back("  <comment>" + Xml(files.comment) + "</comment>");
        for (const std::string& each : ExpandedGlobs(files)) {
            lines.push_back("  <glob pattern=\"" + Xml(each) + "\" weight=\"20\"/>");
        }
        Lines matches;
        for (const std::string_view signature : layout.signatures) {
            if (!signature.empty()) {
                matches.push_back("<match type=\"string\" offset=\"0\" value=\"" +
                                  MagicValue(signature) + "\"/>");
            }
        }
        // Below the usual 50, so that a type the system already knows by its content keeps it.
        if (matches.size() == 1) {
            lines.push_back("  <magic priority=\"40\">" + matches.front() + "</magic>");
        } else if (!matches.empty()) {
            lines.push_back("  <magic priority=\"40\">");
            for (const std::string& match : matches) {
                lines.push_back("    " + match);
            }
            lines.push_back("  </magic>");
        }
        lines.push_back("</mime-type>");
    }
    return lines;
}

Lines MediaTypes() {
    Lines lines;
    for (const KindFiles& files : KindFilesTable) {
        lines.push_back("<mediatype>" + Xml(files.mimeType) + "</mediatype>");
    }
    return lines;
}

// ".BR *.ss* " (NESten), " ... *.nst " (Nestopia)."": the sentence that ends with them.
Lines PatternsOfEmulators() {
    std::string line = ".BR";
    for (std::size_t i = 0; i < KindLayouts.size(); ++i) {
        const KindLayout& layout = KindLayouts[i];
        line += " " + Roff(layout.pattern) + " " +
                Quoted(" (" + Roff(FilesOf(layout.kind).emulatorInFull) + ")" +
                       (i + 1 == KindLayouts.size() ? "." : ", "));
    }
    return {line};
}

// Each emulator as a tagged paragraph: its name, then where its states are found.
Lines StateFolders() {
    Lines lines;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        lines.push_back(".TP");
        lines.push_back(".B " + Quoted(Roff(emulator.name)));
        lines.push_back(Roff(WhereFound(emulator)));
    }
    return lines;
}

// The emulators of the kinds of today's emulators, as a sentence of the software centre's page
// lists them.
std::string TodaysEmulators() {
    Lines names;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        if (LayoutOf(emulator.kind).write == WriteStrategy::RebuiltWhole) {
            names.push_back(Xml(emulator.name));
        }
    }
    return Joined(names, " and ");
}

// The fields as the manual lists them, in the table's order: the party's marked as such, the
// run of magic points from its first to its last.
std::string FieldNames() {
    Lines names;
    std::string_view runStart;
    for (std::size_t i = 0; i < FieldTable.size(); ++i) {
        const FieldInfo& info = FieldTable[i];
        const bool inRun = info.name.starts_with("Lv");
        const bool runGoesOn =
            i + 1 < FieldTable.size() && FieldTable[i + 1].name.starts_with("Lv");
        if (inRun && runStart.empty()) {
            runStart = info.name;
        }
        if (inRun && runGoesOn) {
            continue;
        }
        std::string name = inRun ? std::string(runStart) + " to " + std::string(info.name)
                                 : std::string(info.name);
        const bool lastOfParty =
            info.region == Region::Party &&
            (i + 1 == FieldTable.size() || FieldTable[i + 1].region != Region::Party);
        names.push_back(name + (lastOfParty ? " (the party's)" : ""));
        runStart = {};
    }
    return Joined(names, ", ");
}

std::string DesktopMimeTypes() {
    std::string types;
    for (const KindFiles& files : KindFilesTable) {
        types += std::string(files.mimeType) + ";";
    }
    return types;
}

// Each kind as a list shows it, of every write strategy or of one.
Lines Each(std::string_view KindLayout::*shown, std::optional<WriteStrategy> write = {}) {
    Lines words;
    for (const KindLayout& layout : KindLayouts) {
        if (!write || layout.write == *write) {
            words.push_back(Roff(layout.*shown));
        }
    }
    return words;
}

// Placeholders of lines.
const std::map<std::string, std::function<Lines()>, std::less<>> LinePlaceholders{
    {"MIME_TYPES", MimeTypes},
    {"MEDIA_TYPES", MediaTypes},
    {"PATTERNS_OF_EMULATORS", PatternsOfEmulators},
    {"STATE_FOLDERS", StateFolders},
};

// Placeholders of words. The manuals' lists are roff: the names and patterns the arguments of a
// font macro, the emulators words of a sentence. Only today's emulators are told by their first
// bytes where a name matches several patterns; the others are never guessed from what a file
// holds.
const std::map<std::string, std::function<std::string()>, std::less<>> WordPlaceholders{
    {"DESKTOP_MIME_TYPES", DesktopMimeTypes},
    {"KIND_NAMES", [] { return BoldWords(Each(&KindLayout::name), " or "); }},
    {"KIND_PATTERNS", [] { return BoldWords(Each(&KindLayout::pattern), ", "); }},
    {"CONTAINER_EMULATORS",
     [] { return Joined(Each(&KindLayout::emulator, WriteStrategy::RebuiltWhole), " or "); }},
    {"IN_PLACE_EMULATORS",
     [] { return Joined(Each(&KindLayout::emulator, WriteStrategy::ChangedInPlace), " and "); }},
    {"TODAYS_EMULATORS", TodaysEmulators},
    {"FIELD_NAMES", FieldNames},
};

// The words of a line, split at blanks; a quoted argument of a macro is one word.
Lines WordsOf(std::string_view text, bool quotes) {
    Lines words;
    std::string word;
    bool quoted = false;
    for (const char c : text) {
        if (c == ' ' && !quoted) {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            continue;
        }
        if (c == '"' && quotes) {
            quoted = !quoted;
        }
        word += c;
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// A manual's line filled to ManualColumns. A line of text breaks between words and keeps its
// indentation. A font macro's line (.BR, .RB, ...) breaks only after an argument that ends in a
// blank, so that roff joins the lines as it joined the arguments; each line's macro begins with
// the font of the argument that begins it. Other macros' lines are left as they are.
Lines Filled(const std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (line.size() <= ManualColumns || start == std::string::npos) {
        return {line};
    }
    const std::string indentation = line.substr(0, start);
    const bool macro = line[start] == '.';
    Lines words = WordsOf(std::string_view(line).substr(start), macro);
    std::string fonts;
    if (macro) {
        fonts = words.front().substr(1);
        words.erase(words.begin());
        if (fonts.size() != 2 || fonts.find_first_not_of("BIR") != std::string::npos) {
            return {line};
        }
    }
    // Each piece is what the line may not break within, with the place of its first argument.
    std::vector<std::pair<std::size_t, std::string>> pieces;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (pieces.empty() || !macro || pieces.back().second.ends_with(" \"")) {
            pieces.emplace_back(i, words[i]);
        } else {
            pieces.back().second += " " + words[i];
        }
    }
    const auto head = [&](std::size_t first) {
        if (!macro) {
            return indentation;
        }
        return indentation + "." + fonts[first % 2] + fonts[(first + 1) % 2] + " ";
    };
    Lines lines;
    std::string current;
    std::size_t first = 0;
    for (const auto& [at, piece] : pieces) {
        if (!current.empty() &&
            head(first).size() + current.size() + 1 + piece.size() > ManualColumns) {
            lines.push_back(head(first) + current);
            current.clear();
        }
        if (current.empty()) {
            first = at;
            current = piece;
        } else {
            current += " " + piece;
        }
    }
    lines.push_back(head(first) + current);
    return lines;
}

// Where a placeholder stands: "@NAME@" with capitals and underscores between.
struct Placeholder {
    std::size_t at;
    std::string name;
};

std::vector<Placeholder> PlaceholdersOf(const std::string& line) {
    std::vector<Placeholder> found;
    std::size_t at = 0;
    while ((at = line.find('@', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || line[end] == '_')) {
            ++end;
        }
        if (end > at + 1 && end < line.size() && line[end] == '@') {
            found.push_back({at, line.substr(at + 1, end - at - 1)});
            at = end + 1;
        } else {
            at = end;
        }
    }
    return found;
}

std::string Made(const std::string& templateText, bool manual) {
    std::string made;
    std::size_t begin = 0;
    int number = 0;
    while (begin < templateText.size()) {
        ++number;
        std::size_t end = templateText.find('\n', begin);
        const bool lastLine = end == std::string::npos;
        if (lastLine) {
            end = templateText.size();
        }
        const std::string line = templateText.substr(begin, end - begin);
        begin = end + 1;
        const std::string where = "line " + std::to_string(number) + ": ";

        const std::vector<Placeholder> placeholders = PlaceholdersOf(line);
        Lines lines;
        if (placeholders.empty()) {
            lines.push_back(line);
        } else if (const auto block = LinePlaceholders.find(placeholders.front().name);
                   block != LinePlaceholders.end()) {
            const std::string indentation = line.substr(0, placeholders.front().at);
            const std::size_t after = placeholders.front().at + block->first.size() + 2;
            if (indentation.find_first_not_of(' ') != std::string::npos || after != line.size()) {
                throw std::runtime_error(where + "@" + block->first +
                                         "@ stands for lines: it stands alone on its line");
            }
            for (const std::string& each : block->second()) {
                lines.push_back(indentation + each);
            }
        } else {
            std::string substituted;
            std::size_t copied = 0;
            for (const Placeholder& placeholder : placeholders) {
                const auto words = WordPlaceholders.find(placeholder.name);
                if (words == WordPlaceholders.end()) {
                    throw std::runtime_error(
                        where + "@" + placeholder.name + "@ is no placeholder" +
                        (LinePlaceholders.contains(placeholder.name) ? " among words" : ""));
                }
                substituted += line.substr(copied, placeholder.at - copied) + words->second();
                copied = placeholder.at + placeholder.name.size() + 2;
            }
            lines.push_back(substituted + line.substr(copied));
        }
        // Only a line that a placeholder lengthened: the others are as their writer wrapped them.
        const bool fill = manual && !placeholders.empty();
        for (const std::string& each : lines) {
            for (const std::string& filled : fill ? Filled(each) : Lines{each}) {
                made += filled + "\n";
            }
        }
        if (lastLine) {
            made.pop_back();
        }
    }
    return made;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read it");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "usage: make_kind_files TEMPLATE OUTPUT [TEMPLATE OUTPUT]...\n";
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string from = argv[i];
        const std::string to = argv[i + 1];
        try {
            Write(to, Made(Read(from), to.ends_with(".1")));
        } catch (const std::exception& error) {
            std::cerr << "make_kind_files: " << from << ": " << error.what() << "\n";
            std::remove(to.c_str());
            return 1;
        }
    }
    return 0;
}
