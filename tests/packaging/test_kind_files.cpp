// The files make_kind_files writes from the kinds table, read as their readers read them, and the
// documents written by hand (the README, docs/, CONTRIBUTING.md, the change logs) against the
// tables and the version they repeat.

#include "cli/Assignments.h"
#include "cli/Vazode.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/Backups.h"
#include "layout/FieldTable.h"
#include "layout/KindChoice.h"
#include "layout/KindFiles.h"
#include "layout/SaveStateKind.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

using namespace fixtures;

namespace {

std::string TextOf(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The documents written by hand, by their path in the source tree.
std::string Document(std::string_view path) {
    return TextOf(std::string(VELMORA_SOURCE_DIR "/") + std::string(path));
}

std::string KindFile(std::string_view name) {
    return TextOf(std::string(VELMORA_KIND_FILES_DIR "/") + std::string(name));
}

struct Ran {
    int status;
    std::string output; // standard output and error
};

Ran Shell(const std::string& command) {
    Ran run{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Every text between open and close, in order.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) {
            break;
        }
        found.push_back(text.substr(at, end - at));
        at = end + close.size();
    }
    return found;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    std::size_t at;
    while ((at = text.find(separator, begin)) != std::string::npos) {
        parts.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
    parts.push_back(text.substr(begin));
    return parts;
}

bool GlobMatches(std::string_view glob, const std::string& name) {
    // The MIME database matches globs without regard to letter case.
    return ::fnmatch(std::string(glob).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// --- the MIME types -------------------------------------------------------------------------

// Names a kind's globs of the table should or should not claim: each glob with a name for its
// star and, for a range, each digit, a letter, no character and two in its place.
std::vector<std::string> NamesNear(std::string_view glob) {
    std::string name = "party" + std::string(glob.substr(1));
    const std::size_t open = name.find('[');
    if (open == std::string::npos) {
        return {name, name + "x", name.substr(0, name.size() - 1)};
    }
    const std::size_t close = name.find(']', open);
    std::vector<std::string> names;
    for (const std::string put : {"0", "1", "5", "9", "a", "", "10"}) {
        names.push_back(name.substr(0, open) + put + name.substr(close + 1));
    }
    return names;
}

// A file manager gives a name the types whose globs match it: each kind's type claims exactly the
// names the table's globs of the kind match, a range of digits glob by glob, and no other kind's.
TEST(KindFiles, EachKindsMimeTypeClaimsTheNamesOfItsGlobsAndNoOther) {
    const std::string mime = KindFile("velmora-vazode.xml");
    std::vector<std::string> names;
    for (const KindFiles& files : KindFilesTable) {
        for (const std::string_view glob : files.globs) {
            if (!glob.empty()) {
                for (const std::string& name : NamesNear(glob)) {
                    names.push_back(name);
                }
            }
        }
    }
    for (const KindFiles& files : KindFilesTable) {
        const std::vector<std::string> blocks = Between(
            mime, "<mime-type type=\"" + std::string(files.mimeType) + "\">", "</mime-type>");
        ASSERT_EQ(blocks.size(), 1u) << files.mimeType;
        EXPECT_EQ(Between(blocks.front(), "<comment>", "</comment>"),
                  std::vector<std::string>{std::string(files.comment)});
        const std::vector<std::string> written = Between(blocks.front(), "<glob pattern=\"", "\"");
        EXPECT_EQ(Between(blocks.front(), "weight=\"", "\""),
                  std::vector<std::string>(written.size(), "20"))
            << "below the usual 50, so that a type the system knows for a name keeps it";
        for (const std::string& name : names) {
            bool byTable = false;
            for (const std::string_view glob : files.globs) {
                byTable = byTable || (!glob.empty() && GlobMatches(glob, name));
            }
            int byFile = 0;
            for (const std::string& glob : written) {
                byFile += GlobMatches(glob, name) ? 1 : 0;
            }
            EXPECT_EQ(byFile, byTable ? 1 : 0) << files.mimeType << " and " << name;
        }
    }
}

// --- the manual pages -----------------------------------------------------------------------

// A page as man shows it, on one line: bold as <b>…</b>, italics as <i>…</i>.
std::string Rendered(const std::string& path) {
    const Ran groff =
        Shell("LC_ALL=C.UTF-8 groff -man -Tutf8 -P-c -rLL=2000n -rHY=0 " + Quoted(path));
    EXPECT_EQ(groff.status, 0) << groff.output;
    // grotty overstrikes: "c\bc" is a bold c, "_\bc" an italic one.
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < groff.output.size();) {
        std::size_t length = 1;
        while (i + length < groff.output.size() &&
               (static_cast<unsigned char>(groff.output[i + length]) & 0xC0) == 0x80) {
            ++length;
        }
        characters.push_back(groff.output.substr(i, length));
        i += length;
    }
    std::string text;
    std::string font;
    bool newline = false;
    // The line breaks and the indentation are a blank; blanks within a line are as shown.
    const auto put = [&](const std::string& c, const std::string& in) {
        if (c == "\n" || (c == " " && newline)) {
            newline = true;
            return;
        }
        if (newline && !text.empty()) {
            text += font.empty() ? " " : "</" + font + "> ";
            font.clear();
        }
        newline = false;
        if (in != font) {
            text += font.empty() ? "" : "</" + font + ">";
            text += in.empty() ? "" : "<" + in + ">";
            font = in;
        }
        text += c;
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i + 2 < characters.size() && characters[i + 1] == "\b") {
            put(characters[i + 2], characters[i] == "_" && characters[i + 2] != "_" ? "i" : "b");
            i += 2;
        } else {
            put(characters[i], "");
        }
    }
    put("", "");
    return text;
}

// Where a page lists kinds: each kind it lists, as it shows it, one after another in the table's
// order, with ", " between and the last after the conjunction.
struct KindList {
    const char* page;
    const char* before;
    const char* after;
    const char* conjunction;
    std::function<bool(const KindLayout&)> listed;
    std::function<std::string(const KindLayout&)> shown;
};

bool AnyKind(const KindLayout&) {
    return true;
}
bool Contained(const KindLayout& layout) {
    return layout.write == WriteStrategy::RebuiltWhole;
}
bool InPlace(const KindLayout& layout) {
    return layout.write == WriteStrategy::ChangedInPlace;
}
std::string BoldName(const KindLayout& layout) {
    return "<b>" + std::string(layout.name) + "</b>";
}
std::string BoldPattern(const KindLayout& layout) {
    return "<b>" + std::string(layout.pattern) + "</b>";
}
std::string Emulator(const KindLayout& layout) {
    return std::string(layout.emulator);
}
std::string PatternOfEmulator(const KindLayout& layout) {
    return BoldPattern(layout) + " (" + std::string(FilesOf(layout.kind).emulatorInFull) + ")";
}

TEST(KindFiles, TheManualsListEveryKindInTheTablesOrder) {
    const KindList lists[] = {
        {"vazode.1", "whose state <i>FILE</i> is: ", " (letter case", " or ", AnyKind, BoldName},
        {"vazode.1", "the file's name matches (", ").", ", ", AnyKind, BoldPattern},
        // Only today's emulators are told by their first bytes where a name matches several.
        {"vazode.1", "among several, a state of ", " is told by its first bytes", " or ", Contained,
         Emulator},
        {"vazode.1", "The kinds of ", " are never guessed", " and ", InPlace, Emulator},
        {"velmora-vazode.1", "whose state <i>FILE</i> is: ", ". ", " or ", AnyKind, BoldName},
        {"velmora-vazode.1", "The patterns of the kinds: ", ". ", ", ", AnyKind, PatternOfEmulator},
    };
    for (const KindList& list : lists) {
        const std::vector<std::string> shown =
            Between(Rendered(VELMORA_KIND_FILES_DIR "/man/" + std::string(list.page)), list.before,
                    list.after);
        ASSERT_EQ(shown.size(), 1u) << list.page << ": " << list.before;
        std::vector<std::string> items = Split(shown.front(), ", ");
        const std::vector<std::string> last = Split(items.back(), list.conjunction);
        items.pop_back();
        items.insert(items.end(), last.begin(), last.end());
        std::vector<std::string> wanted;
        for (const KindLayout& layout : KindLayouts) {
            if (list.listed(layout)) {
                wanted.push_back(list.shown(layout));
            }
        }
        EXPECT_EQ(items, wanted) << list.page << ": " << shown.front();
    }
}

// Blanks as one, as a reader sees them; bold words with a blank between are one bold run, as
// grotty draws no blank in bold.
std::string OneBlankEach(const std::string& text) {
    std::string joined;
    for (const char c : text) {
        if (!(c == ' ' && joined.ends_with(' '))) {
            joined += c;
        }
        if (joined.ends_with("</b> <b>")) {
            joined.replace(joined.size() - 8, 8, " ");
        }
    }
    return joined;
}

// Both manuals tell where each emulator's states are found as the table does, in its order.
TEST(KindFiles, TheManualsTellWhereEachEmulatorsStatesAreFound) {
    std::string wanted;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        wanted += std::string(wanted.empty() ? "" : " ") + "<b>" + std::string(emulator.name) +
                  "</b> " + WhereFound(emulator);
    }
    for (const char* page : {"vazode.1", "velmora-vazode.1"}) {
        const std::string text =
            OneBlankEach(Rendered(VELMORA_KIND_FILES_DIR "/man/" + std::string(page)));
        const std::string heading = "Where the emulators' states are found: ";
        const std::size_t at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << page;
        EXPECT_EQ(text.substr(at + heading.size(), wanted.size()), wanted) << page;
    }
}

// The packages' descriptions, written by hand, name the table's emulators in its order.
TEST(KindFiles, ThePackagesDescriptionsNameEveryEmulator) {
    std::vector<std::string> names;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        names.emplace_back(emulator.name);
    }
    std::string cmake = TextOf(VELMORA_PACKAGING_CMAKE);
    for (std::size_t at; (at = cmake.find("\\n\\\n")) != std::string::npos;) {
        cmake.replace(at, 4, " ");
    }
    for (const char* before :
         {"Shows the party of a save state of one of: ", "Opens a save state of one of: "}) {
        const std::vector<std::string> listed = Between(cmake, before, ". ");
        ASSERT_EQ(listed.size(), 1u) << before;
        EXPECT_EQ(Split(listed.front(), ", "), names) << before;
    }
}

// --- the generator's templates --------------------------------------------------------------

std::string Words(int count) {
    std::string words = "word";
    for (int i = 1; i < count; ++i) {
        words += " \", \" word";
    }
    return words;
}

// A template's mistake fails the build instead of reaching a file, and what is no placeholder is
// copied as it is.
TEST(KindFiles, ATemplatesMistakeFailsAndEveryOtherByteIsCopied) {
    const struct {
        const char* what;
        const char* output;
        std::string text;
        int status;
        std::string said; // in the error, or the output of a template that is made
    } cases[] = {
        {"a misspelt placeholder", "entry.desktop", "MimeType=@MIME_TYPE@\n", 1,
         "line 1: @MIME_TYPE@ is no placeholder"},
        {"a placeholder of lines among words", "page.xml", "<a>\n  <b>@MEDIA_TYPES@</b>\n", 1,
         "line 2: @MEDIA_TYPES@ stands for lines"},
        {"a placeholder of lines after one of words", "page.1", "@KIND_NAMES@ @MIME_TYPES@", 1,
         "@MIME_TYPES@ is no placeholder among words"},
        {"no placeholder", "page.1",
         "maker@example.com @ 100%  @lower@ @@\r\n\n" + Words(30) + "\n.BR " + Words(30) +
             "\nno end",
         0,
         "maker@example.com @ 100%  @lower@ @@\r\n\n" + Words(30) + "\n.BR " + Words(30) +
             "\nno end"},
    };
    for (const auto& each : cases) {
        TempDir dir;
        const std::string from = dir.file("template.in");
        const std::string to = dir.file(each.output);
        WriteFileBytes(from, Bytes(each.text.begin(), each.text.end()));
        const Ran run =
            Shell(Quoted(VELMORA_MAKE_KIND_FILES) + " " + Quoted(from) + " " + Quoted(to));
        EXPECT_EQ(run.status, each.status) << each.what << ": " << run.output;
        if (each.status == 0) {
            EXPECT_EQ(TextOf(to), each.said) << each.what;
        } else {
            EXPECT_NE(run.output.find(each.said), std::string::npos)
                << each.what << ": " << run.output;
            EXPECT_FALSE(std::filesystem::exists(to)) << each.what;
        }
    }
}

// A manual's line that a placeholder made too long is broken where man shows it as it would the
// line unbroken: a font macro's arguments keep their fonts and their blanks.
TEST(KindFiles, AManualsLongLineIsFilledAsManShowsItUnfilled) {
    TempDir dir;
    const std::string from = dir.file("page.in");
    const std::string page = ".TH PAGE 1\n.SH KINDS\n"
                             ".RB ( @KIND_PATTERNS@ \", \" @KIND_PATTERNS@ ).\n"
                             ".BR @KIND_NAMES@ \", \" @KIND_NAMES@ .\n"
                             "Of @IN_PLACE_EMULATORS@, and of @CONTAINER_EMULATORS@; of "
                             "@IN_PLACE_EMULATORS@, and of @CONTAINER_EMULATORS@.\n";
    WriteFileBytes(from, Bytes(page.begin(), page.end()));
    // Only a manual's lines are filled: the same template made as another file is not.
    const std::string filled = dir.file("page.1");
    const std::string unfilled = dir.file("page.txt");
    const Ran run = Shell(Quoted(VELMORA_MAKE_KIND_FILES) + " " + Quoted(from) + " " +
                          Quoted(filled) + " " + Quoted(from) + " " + Quoted(unfilled));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = Split(TextOf(filled), "\n");
    EXPECT_GT(lines.size(), Split(TextOf(unfilled), "\n").size());
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 98u) << line;
    }
    EXPECT_EQ(Rendered(filled), Rendered(unfilled)) << TextOf(filled);
}

// --- the README's tables of kinds -------------------------------------------------------------

std::string Markdown(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '*' ? std::string("\\*") : std::string(1, c);
    }
    return escaped;
}

// A row a README's table holds once: the text of its key cell, whose row it is for the messages,
// and what its other cells must hold.
struct WantedRow {
    std::string key;
    std::string of;
    std::function<bool(const std::vector<std::string>& cells)> fits;
};

// A table of a document and the rows it holds, one an emulator or one a kind.
struct ReadmeTable {
    const char* document;
    const char* heading;
    std::size_t key;
    std::function<std::vector<WantedRow>()> rows;
};

std::string Backticked(std::string_view text) {
    return "`" + std::string(text) + "`";
}

// Where a README row says an emulator's states are found: its folder as code.
std::string WhereInMarkdown(const EmulatorOfKind& emulator) {
    if (emulator.folder.empty()) {
        return std::string(emulator.otherwise);
    }
    return Backticked(emulator.folder) +
           (emulator.otherwise.empty() ? "" : ", " + std::string(emulator.otherwise));
}

std::vector<WantedRow> RowsOfEmulators() {
    std::vector<WantedRow> rows;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        const KindLayout& layout = LayoutOf(emulator.kind);
        rows.push_back({std::string(emulator.name), std::string(emulator.name),
                        [&layout, &emulator](const std::vector<std::string>& cells) {
                            return cells.size() == 6 &&
                                   cells[2].starts_with(Backticked(layout.pattern)) &&
                                   cells[3] == Markdown(layout.filterName) &&
                                   cells[4] == WhereInMarkdown(emulator);
                        }});
    }
    return rows;
}

std::vector<WantedRow> RowsOfSamples() {
    std::vector<WantedRow> rows;
    for (const KindLayout& layout : KindLayouts) {
        rows.push_back(
            {Markdown(layout.filterName), std::string(layout.name),
             [&layout](const std::vector<std::string>& cells) {
                 const std::string file = "samples/party-" + std::string(layout.name) + ".";
                 return cells.size() == 2 && cells[0].starts_with("`" + file) &&
                        cells[0].ends_with("`") &&
                        MatchesPattern(cells[0].substr(1, cells[0].size() - 2), layout.pattern);
             }});
    }
    return rows;
}

// The player's manual: each emulator with what its states are and where they are found.
std::vector<WantedRow> RowsOfEmulatorStates() {
    std::vector<WantedRow> rows;
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        rows.push_back({std::string(emulator.name), std::string(emulator.name),
                        [&emulator](const std::vector<std::string>& cells) {
                            return cells.size() == 3 && !cells[1].empty() &&
                                   cells[2] == WhereInMarkdown(emulator);
                        }});
    }
    return rows;
}

const ReadmeTable ReadmeTables[] = {
    {"README.md", "## Supported emulators", 0, RowsOfEmulators},
    {"README.md", "## First steps", 1, RowsOfSamples},
    {"docs/manual.md", "## Each emulator's states", 0, RowsOfEmulatorStates},
};

// The rows of the first table under the heading, each as its cells.
std::vector<std::vector<std::string>> RowsUnder(const std::string& readme, const char* heading) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t section = readme.find(std::string("\n") + heading + "\n");
    if (section == std::string::npos) {
        return rows;
    }
    std::size_t at = readme.find("\n|", section);
    const std::size_t next = readme.find("\n## ", section + 1);
    if (at == std::string::npos || at > next) {
        return rows;
    }
    int line = 0;
    while (at != std::string::npos && readme.compare(at, 2, "\n|") == 0) {
        const std::size_t end = readme.find('\n', at + 1);
        const std::string row = readme.substr(at + 1, end - at - 1);
        at = end;
        if (++line <= 2) {
            continue; // the header and the line below it
        }
        std::string inner = row.substr(1);
        if (inner.ends_with("|")) {
            inner.pop_back();
        }
        std::vector<std::string> cells;
        for (std::string cell : Split(inner, "|")) {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// What the table under the heading lacks or holds beyond the rows it is to hold, one line each.
std::vector<std::string> ProblemsOf(const std::string& readme, const ReadmeTable& table) {
    std::vector<std::string> problems;
    const std::vector<WantedRow> wanted = table.rows();
    std::vector<int> found(wanted.size());
    for (const std::vector<std::string>& cells : RowsUnder(readme, table.heading)) {
        std::size_t row = 0;
        while (row < wanted.size() &&
               !(cells.size() > table.key && cells[table.key] == wanted[row].key)) {
            ++row;
        }
        if (row == wanted.size()) {
            problems.push_back("a row of nothing in the table: " + cells.front());
            continue;
        }
        ++found[row];
        if (!wanted[row].fits(cells)) {
            problems.push_back("the row of " + wanted[row].of + " differs from the table");
        }
    }
    for (std::size_t row = 0; row < wanted.size(); ++row) {
        if (found[row] != 1) {
            problems.push_back(std::to_string(found[row]) + " rows of " + wanted[row].of);
        }
    }
    return problems;
}

TEST(KindFiles, TheReadmesTablesHoldARowForEachEmulatorAndKindAndNoOther) {
    for (const ReadmeTable& table : ReadmeTables) {
        const std::string text = Document(table.document);
        EXPECT_FALSE(RowsUnder(text, table.heading).empty()) << table.document << table.heading;
        EXPECT_EQ(ProblemsOf(text, table), std::vector<std::string>{})
            << table.document << ": " << table.heading;
    }
}

// The check above finds the README's faults: an emulator left out, a row the table does not
// have, a row of a kind twice, and a row whose pattern, filter, folder or sample is not the
// table's.
TEST(KindFiles, TheReadmeCheckFindsARowMissingStrayTwiceOrWrong) {
    const auto rowOf = [](std::size_t table, const std::string& start) {
        const std::string text = Document(ReadmeTables[table].document);
        const std::size_t at = text.find("\n" + start);
        return text.substr(at + 1, text.find('\n', at + 1) - at);
    };
    const auto edited = [](std::size_t table, const std::string& from, const std::string& to) {
        std::string text = Document(ReadmeTables[table].document);
        const std::size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    const std::string nestopia = rowOf(0, "| Nestopia |");
    const std::string sample = rowOf(1, "| `samples/party-fceux.fc0` |");
    const std::string nestopiaStates = rowOf(2, "| Nestopia |");
    const struct {
        const char* what;
        std::size_t table;
        std::string text;
        std::string problem;
    } cases[] = {
        {"an emulator left out", 0, edited(0, nestopia, ""), "0 rows of Nestopia"},
        {"an emulator the table lacks", 0,
         edited(0, nestopia,
                nestopia + "| Mesen | 0.9 | `*.mst` | Mesen Save State (\\*.mst) | `~/x/` | x |\n"),
         "a row of nothing in the table: Mesen"},
        {"a kind twice", 1, edited(1, sample, sample + sample), "2 rows of fceux"},
        {"another pattern", 0, edited(0, "| `*.nst` |", "| `*.nsx` |"),
         "the row of Nestopia differs from the table"},
        {"another filter", 0, edited(0, "| FCEUX Save State (\\*.fc\\*) |", "| FCEUX Save State |"),
         "the row of FCEUX differs from the table"},
        {"another folder", 0, edited(0, "| `~/.mednafen/mcs/` |", "| `~/.mednafen/` |"),
         "the row of Mednafen differs from the table"},
        {"a sample outside its pattern", 1,
         edited(1, "`samples/party-fceux.fc0`", "`samples/party-fceux.mc0`"),
         "the row of fceux differs from the table"},
        {"an emulator left out of the manual", 2, edited(2, nestopiaStates, ""),
         "0 rows of Nestopia"},
        {"another folder in the manual", 2,
         edited(2, "| `~/.mednafen/mcs/` |", "| `~/.mednafen/` |"),
         "the row of Mednafen differs from the table"},
    };
    for (const auto& each : cases) {
        ASSERT_FALSE(each.text.empty()) << each.what;
        const std::vector<std::string> problems = ProblemsOf(each.text, ReadmeTables[each.table]);
        EXPECT_EQ(problems, std::vector<std::string>{each.problem}) << each.what;
    }
}

} // namespace

namespace {

// --- the bounds and statuses the documents repeat ----------------------------------------------

// Every match of the pattern in the text, each as its groups.
std::vector<std::vector<std::string>> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::vector<std::string>> found;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), pattern);
         at != std::sregex_iterator(); ++at) {
        std::vector<std::string> groups;
        for (std::size_t group = 1; group < at->size(); ++group) {
            groups.push_back((*at)[group].str());
        }
        found.push_back(groups);
    }
    return found;
}

// The text as one line, so that a sentence broken over lines is matched whole.
std::string OnOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

// The documents, both manual pages and vazode's help give the backups' bounds and the assignments'
// bounds as the code holds them, wherever they say them.
TEST(KindFiles, TheDocumentsGiveTheBoundsTheCodeHolds) {
    const std::regex backups(R"((\d+) newest (?:backups )?of each state and (\d+) MiB in all)");
    const std::regex assignments(R"(up to (\d+) bytes a line and (\d+) MiB)");
    const std::vector<std::string> backupBounds{std::to_string(BackupsKeptOfEachState),
                                                std::to_string(BackupsKeptInAll >> 20)};
    const std::vector<std::string> assignmentBounds{std::to_string(LongestAssignmentLine),
                                                    std::to_string(LargestAssignmentList >> 20)};
    const struct {
        const char* what;
        std::string text;
        std::size_t backupsSaid;
        std::size_t assignmentsSaid;
    } documents[] = {
        // The player's manual says them once; the other documents point to it.
        {"README", OnOneLine(Document("README.md")), 0, 0},
        {"docs/manual.md", OnOneLine(Document("docs/manual.md")), 1, 0},
        {"docs/saving.md", OnOneLine(Document("docs/saving.md")), 0, 0},
        {"CONTRIBUTING.md", OnOneLine(Document("CONTRIBUTING.md")), 0, 0},
        {"vazode.1", OnOneLine(Rendered(VELMORA_KIND_FILES_DIR "/man/vazode.1")), 1, 1},
        {"velmora-vazode.1", OnOneLine(Rendered(VELMORA_KIND_FILES_DIR "/man/velmora-vazode.1")), 1,
         0},
        {"vazode --help", OnOneLine(Shell(Quoted(VELMORA_VAZODE) + " --help").output), 1, 0},
    };
    for (const auto& document : documents) {
        const auto saidOfBackups = Matches(document.text, backups);
        EXPECT_EQ(saidOfBackups.size(), document.backupsSaid) << document.what;
        for (const auto& said : saidOfBackups) {
            EXPECT_EQ(said, backupBounds) << document.what;
        }
        const auto saidOfAssignments = Matches(document.text, assignments);
        EXPECT_EQ(saidOfAssignments.size(), document.assignmentsSaid) << document.what;
        for (const auto& said : saidOfAssignments) {
            EXPECT_EQ(said, assignmentBounds) << document.what;
        }
    }
}

// vazode's manual lists every exit status vazode has, in order, and no other.
TEST(KindFiles, TheManualListsEveryExitStatus) {
    const std::string page = OneBlankEach(Rendered(VELMORA_KIND_FILES_DIR "/man/vazode.1"));
    // The heading and the first status's tag are one bold run.
    const std::size_t from = page.find("<b>EXIT STATUS");
    const std::size_t to = page.find("<b>FILES</b>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    std::vector<std::string> listed;
    for (const auto& match :
         Matches(page.substr(from, to - from), std::regex(R"(<b>(?:EXIT STATUS )?(\d+)</b>)"))) {
        listed.push_back(match.front());
    }
    std::vector<std::string> codes;
    for (const ExitStatus& status : ExitStatuses) {
        codes.push_back(std::to_string(status.code));
    }
    EXPECT_EQ(listed, codes);
}

// The player's manual lists the party's and a character's fields as the table has them, in its
// order, the run of magic points from its first to its last.
TEST(KindFiles, TheManualListsEveryFieldOfTheTable) {
    std::vector<std::string> party;
    std::vector<std::string> character;
    for (const FieldInfo& info : FieldTable) {
        (info.region == Region::Party ? party : character).emplace_back(info.name);
    }
    const auto first = std::find_if(character.begin(), character.end(),
                                    [](const std::string& name) { return name.starts_with("Lv"); });
    const auto last = std::find_if(first, character.end(),
                                   [](const std::string& name) { return !name.starts_with("Lv"); });
    const std::string run = *first + " … " + *(last - 1);
    character.insert(character.erase(first, last), run);

    const std::string manual = OnOneLine(Document("docs/manual.md"));
    const auto listed = [&manual](const std::string& before) {
        const std::vector<std::string> found = Between(manual, before, ")");
        return found.size() == 1 ? Split(found.front(), ", ") : std::vector<std::string>{};
    };
    EXPECT_EQ(listed("A field is `party.FIELD` ("), party);
    EXPECT_EQ(listed("`N.FIELD` for character 1 to 4 ("), character);
}

// vazode's manual tells of every command vazode has.
// The page as groff lays it out, line by line, without its fonts.
std::vector<std::string> PlainLines(const std::string& path) {
    const Ran groff =
        Shell("LC_ALL=C.UTF-8 groff -man -Tutf8 -P-c -P-b -P-u -rLL=2000n -rHY=0 " + Quoted(path));
    EXPECT_EQ(groff.status, 0) << groff.output;
    return Split(groff.output, "\n");
}

// Every command vazode has is in the manual's synopsis and has its paragraph under COMMANDS, and
// neither names a command vazode no longer has.
TEST(KindFiles, TheManualTellsOfEveryCommand) {
    const Ran commands = Shell(Quoted(VELMORA_VAZODE) + " words commands");
    ASSERT_EQ(commands.status, 0) << commands.output;
    const std::vector<std::string> listed = Split(commands.output, "\n");
    const std::set<std::string> wanted(listed.begin(), listed.end() - 1);

    std::set<std::string> inSynopsis, headed;
    std::string section;
    for (const std::string& line : PlainLines(VELMORA_KIND_FILES_DIR "/man/vazode.1")) {
        if (!line.empty() && line.front() != ' ') {
            section = line;
        } else if (section == "SYNOPSIS" && line.starts_with("       vazode ") && line[14] != '[') {
            const std::string first = line.substr(14, line.find(' ', 14) - 14);
            for (const std::string& name : Split(first, "|")) {
                inSynopsis.insert(name);
            }
        } else if (section == "COMMANDS" && line.starts_with("       ") && line[7] != ' ') {
            // A heading stands alone on its line, or two blanks before its paragraph.
            for (const std::string& name : Split(line.substr(7, line.find("  ", 7) - 7), ", ")) {
                headed.insert(name);
            }
        }
    }
    EXPECT_EQ(inSynopsis, wanted);
    EXPECT_EQ(headed, wanted);
}

// --- the kinds, the commands and the version the documents repeat ----------------------------

namespace {

const char* const HandWritten[] = {"README.md",          "docs/manual.md",    "docs/saving.md",
                                   "docs/publishing.md", "docs/benchmark.md", "CONTRIBUTING.md"};

// Where a document names the kinds of one write strategy, the emulators it lists, as the table
// has them, in its order: "the kinds of 2001 (NESten, NESticle, Rocknes)".
struct KindsNamed {
    std::regex said;
    WriteStrategy write;
};

const KindsNamed KindsNamedIn[] = {
    {std::regex(R"(kinds of 2001 \(([^)]*)\))"), WriteStrategy::ChangedInPlace},
    {std::regex(R"(today's emulators \(([^)]*)\))"), WriteStrategy::RebuiltWhole},
    {std::regex(R"(`WriteStrategy::ChangedInPlace`: ([^.]*)\.)"), WriteStrategy::ChangedInPlace},
    {std::regex(R"(`WriteStrategy::RebuiltWhole`: ([^.]*)\.)"), WriteStrategy::RebuiltWhole},
};

// Each list of the text that is not the table's, and how many lists it holds.
std::pair<std::vector<std::string>, std::size_t> KindListProblems(const std::string& text) {
    std::vector<std::string> problems;
    std::size_t lists = 0;
    for (const KindsNamed& named : KindsNamedIn) {
        std::vector<std::string> wanted;
        for (const KindLayout& layout : KindLayouts) {
            if (layout.write == named.write) {
                wanted.emplace_back(layout.emulator);
            }
        }
        for (const auto& match : Matches(OnOneLine(text), named.said)) {
            ++lists;
            std::vector<std::string> items;
            for (const std::string& part : Split(match.front(), ", ")) {
                for (const std::string& item : Split(part, " and ")) {
                    items.push_back(item);
                }
            }
            if (items != wanted) {
                problems.push_back(match.front());
            }
        }
    }
    return {problems, lists};
}

} // namespace

// The documents name the kinds of 2001 and today's emulators as the kinds table has them.
TEST(KindFiles, TheDocumentsNameEachWriteStrategysKindsAsTheTable) {
    std::size_t lists = 0;
    for (const char* document : HandWritten) {
        const auto [problems, found] = KindListProblems(Document(document));
        EXPECT_EQ(problems, std::vector<std::string>{}) << document;
        lists += found;
    }
    EXPECT_GE(lists, 4u) << "the glossary and the saving document name both";
    // And the check sees a kind left out, one too many and another order.
    for (const char* wrong :
         {"the kinds of 2001 (NESten, NESticle)", "today's emulators (FCEUX, Mednafen, Mesen)",
          "`WriteStrategy::ChangedInPlace`: NESticle, NESten and Rocknes."}) {
        EXPECT_EQ(KindListProblems(wrong).first.size(), 1u) << wrong;
    }
}

// Every command of vazode that a document shows is one vazode has.
TEST(KindFiles, TheDocumentsShowOnlyCommandsVazodeHas) {
    const Ran commands = Shell(Quoted(VELMORA_VAZODE) + " words commands");
    ASSERT_EQ(commands.status, 0) << commands.output;
    const std::vector<std::string> listed = Split(commands.output, "\n");
    const std::set<std::string> known(listed.begin(), listed.end() - 1);
    // "vazode show", not "velmora-vazode and" nor "`vazode` edits".
    const std::regex shown(R"((?:^|[^-\w`])vazode ([a-z][a-z-]*))");
    std::size_t seen = 0;
    for (const char* document : HandWritten) {
        for (const auto& match : Matches(Document(document), shown)) {
            if (match.front() == "velmora-vazode") {
                continue; // the two packages named together: apt-get remove vazode velmora-vazode
            }
            ++seen;
            EXPECT_TRUE(known.contains(match.front())) << document << ": vazode " << match.front();
        }
    }
    EXPECT_GT(seen, 0u);
}

namespace {

struct Release {
    std::string version;
    std::string date;               // 2026-12-18, or as the Debian changelog writes it
    std::vector<std::string> items; // each on one line, without the Markdown
};

std::string Plain(const std::string& text) {
    std::string plain;
    for (const char c : OnOneLine(text)) {
        if (c != '`' && !(c == ' ' && (plain.empty() || plain.ends_with(' ')))) {
            plain += c;
        }
    }
    while (plain.ends_with(' ')) {
        plain.pop_back();
    }
    return plain;
}

// CHANGELOG.md: "## [1.1] - 2026-12-18", then an item a "- ".
std::vector<Release> ReleasesOfTheChangeLog(const std::string& text) {
    std::vector<Release> releases;
    const std::regex heading(R"(^## \[([^\]]+)\] - (\d{4}-\d\d-\d\d)$)");
    for (const std::string& line : Split(text, "\n")) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            releases.push_back({match[1], match[2], {}});
        } else if (!releases.empty() && line.starts_with("- ")) {
            releases.back().items.push_back(line.substr(2));
        } else if (!releases.empty() && line.starts_with("  ") && !releases.back().items.empty()) {
            releases.back().items.back() += " " + line;
        }
    }
    for (Release& release : releases) {
        for (std::string& item : release.items) {
            item = Plain(item);
        }
    }
    return releases;
}

// The Debian changelog: "@PACKAGE@ (1.1) unstable; …", an item a "  * ", the trailer's date.
std::vector<Release> ReleasesOfTheDebianChangeLog(const std::string& text) {
    std::vector<Release> releases;
    const std::regex heading(R"(^@PACKAGE@ \(([^)]+)\) unstable; urgency=medium$)");
    const std::regex trailer(R"(^ -- .+>  (\w{3}, \d\d \w{3} \d{4}) \d\d:\d\d:\d\d \+0000$)");
    for (const std::string& line : Split(text, "\n")) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            releases.push_back({match[1], {}, {}});
        } else if (!releases.empty() && std::regex_match(line, match, trailer)) {
            releases.back().date = match[1];
        } else if (!releases.empty() && line.starts_with("  * ")) {
            releases.back().items.push_back(line.substr(4));
        } else if (!releases.empty() && line.starts_with("    ") &&
                   !releases.back().items.empty()) {
            releases.back().items.back() += " " + line;
        }
    }
    for (Release& release : releases) {
        for (std::string& item : release.items) {
            item = Plain(item);
        }
    }
    return releases;
}

// 2026-12-18 as Debian writes it: "Fri, 18 Dec 2026".
std::string DebianDate(const std::string& date) {
    const std::chrono::year_month_day day{
        std::chrono::year{std::stoi(date.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::chrono::weekday weekday{std::chrono::sys_days{day}};
    return std::string(weekdays[weekday.c_encoding()]) + ", " + date.substr(8, 2) + " " +
           months[static_cast<unsigned>(day.month()) - 1] + " " + date.substr(0, 4);
}

std::vector<int> VersionNumbers(const std::string& version) {
    std::vector<int> numbers;
    for (const std::string& part : Split(version, ".")) {
        numbers.push_back(std::stoi(part));
    }
    return numbers;
}

} // namespace

// The change log's newest version is the one the project builds, the versions go newest first,
// and the Debian changelog, the software centre's releases and the manual pages' headers say the
// same versions, dates and items.
TEST(KindFiles, TheChangeLogsAgreeWithTheVersion) {
    const std::vector<Release> releases = ReleasesOfTheChangeLog(Document("CHANGELOG.md"));
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases.front().version, VELMORA_VERSION);
    for (std::size_t at = 1; at < releases.size(); ++at) {
        EXPECT_GT(VersionNumbers(releases[at - 1].version), VersionNumbers(releases[at].version));
        EXPECT_GE(releases[at - 1].date, releases[at].date) << releases[at - 1].version;
    }

    const std::string debian = Document("packaging/debian/changelog.in");
    const std::vector<Release> entries = ReleasesOfTheDebianChangeLog(debian);
    ASSERT_EQ(entries.size(), releases.size());
    for (std::size_t at = 0; at < releases.size(); ++at) {
        EXPECT_EQ(entries[at].version, releases[at].version);
        EXPECT_EQ(entries[at].date, DebianDate(releases[at].date)) << releases[at].version;
        EXPECT_EQ(entries[at].items, releases[at].items) << releases[at].version;
        EXPECT_FALSE(releases[at].items.empty()) << releases[at].version;
    }
    for (const std::string& line : Split(debian, "\n")) {
        if (!line.starts_with(" -- ")) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }

    std::vector<std::vector<std::string>> wanted;
    for (const Release& release : releases) {
        wanted.push_back({release.version, release.date});
    }
    const std::regex release(R"re(<release version="([^"]+)" date="([^"]+)"/>)re");
    const auto said = Matches(Document("packaging/org.velmora.vazode.metainfo.xml.in"), release);
    EXPECT_EQ(said, wanted);
    for (const char* page : {"vazode.1", "velmora-vazode.1"}) {
        EXPECT_NE(KindFile(std::string("man/") + page)
                      .find(std::string("\"Velmora Vazode ") + VELMORA_VERSION + "\""),
                  std::string::npos)
            << page;
    }
}

// The date Debian's tools take: the day of the week is the date's own.
TEST(KindFiles, TheDebianDateNamesTheDaysWeekday) {
    const struct {
        const char* date;
        const char* debian;
    } cases[] = {{"2026-12-16", "Wed, 16 Dec 2026"},
                 {"2026-12-18", "Fri, 18 Dec 2026"},
                 {"2024-02-29", "Thu, 29 Feb 2024"},
                 {"2027-01-03", "Sun, 03 Jan 2027"}};
    for (const auto& each : cases) {
        EXPECT_EQ(DebianDate(each.date), each.debian) << each.date;
    }
}
