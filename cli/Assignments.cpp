/*
 * Turns assignments given as text into a plan of edits. The list readers only gather lines and
 * refuse input that is too long or malformed as bytes; whether a line is an assignment is decided
 * later, when PlanOf splits it and TargetOf resolves the part before the equals sign. Every
 * refusal is thrown, so a caller gets a complete plan or none.
 */
#include "cli/Assignments.h"

#include "cli/Messages.h"
#include "layout/Failures.h"
#include "layout/InputList.h"
#include "layout/NearestNames.h"

#include <istream>

Target TargetOf(std::string_view target, std::string_view assignment) {
    const std::size_t dot = target.find('.');
    const std::string_view owner = target.substr(0, dot);
    // Without a dot the whole target is the owner and the name is empty: "Str" fails as an owner,
    // while "party" passes that test and fails at the field lookup.
    const std::string_view name =
        dot == std::string_view::npos ? std::string_view() : target.substr(dot + 1);
    const bool party = owner == "party";
    // Exactly one digit is accepted, so "0.Str" and "12.Str" are both refused.
    const bool character = owner.size() == 1 && owner[0] >= '1' && owner[0] < '1' + CharacterCount;
    if (!party && !character) {
        throw ERefusedValue(Shortened(assignment) +
                            ": say whose field it is: party.FIELD, or 1.FIELD to " +
                            std::to_string(CharacterCount) + ".FIELD");
    }
    if (const std::optional<Field> field = FieldNamed(name)) {
        const FieldInfo& info = InfoOf(*field);
        if (party != (info.region == Region::Party)) {
            throw ERefusedValue(
                Shortened(assignment) + ": " + std::string(info.name) +
                (party ? " belongs to a character (1 to " + std::to_string(CharacterCount) + ")"
                       : " belongs to the party (party." + std::string(info.name) + ")"));
        }
        // A party field has no character, so 1 merely fills the place; TargetName ignores the
        // number for such fields.
        return {party ? 1 : owner[0] - '0', info.field};
    }
    // The assignment is quoted already; an overlong name is not quoted a second time.
    const std::string called =
        name.size() > QuotedAtMost ? std::string("that") : "'" + std::string(name) + "'";
    const std::vector<std::string_view> names = FieldNames();
    throw ERefusedValue(Shortened(assignment) + ": no field is called " + called +
                        DidYouMean(name, names) + "; the fields are " + Listed(names));
}

std::string TargetName(int character, Field field) {
    return (InfoOf(field).region == Region::Party ? std::string("party")
                                                  : std::to_string(character)) +
           "." + std::string(InfoOf(field).name);
}

std::vector<ShownEdit> PlanOf(const std::vector<std::string>& assignments) {
    std::vector<ShownEdit> plan;
    for (const std::string& assignment : assignments) {
        // Only the first equals sign splits: "1.Name=A=B" gives the value "A=B", and "2.Str=" an
        // empty one. Order and repeated targets are kept.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            throw ERefusedValue(Shortened(assignment) +
                                ": an assignment reads FIELD=VALUE, as 2.Str=99");
        }
        const Target target = TargetOf(std::string_view(assignment).substr(0, equals), assignment);
        plan.push_back({target.character, target.field, assignment.substr(equals + 1)});
    }
    return plan;
}

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A value keeps its blanks ("1.Name=Orrin "); only a line end of a Windows editor goes.
void Take(std::string& line, std::vector<std::string>& assignments) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const bool blank = line.find_first_not_of(" \t") == std::string::npos;
    // The blank test comes first because front() needs a non-empty line. A # counts only as the
    // very first character; after a blank it is kept as an assignment.
    if (!blank && line.front() != '#') {
        assignments.push_back(line);
    }
}

} // namespace

// Byte by byte, so that nothing past a bound is ever read: a device of endless NULs or a file of
// gigabytes in one line is refused at the bound, not held in memory first.
void ReadAssignments(std::istream& lines, std::string_view source,
                     std::vector<std::string>& assignments) {
    std::streambuf& input = *lines.rdbuf();
    std::string line;
    std::size_t number = 1;
    std::size_t total = 0;
    const auto refuse = [&](const std::string& why) {
        throw ERefusedValue(std::string(source) + ": " + why);
    };
    for (int byte = input.sbumpc(); byte != std::streambuf::traits_type::eof();
         byte = input.sbumpc()) {
        // Line ends count too. Exactly 1,048,576 bytes pass, and the next one is refused.
        if (++total > LargestAssignmentList) {
            refuse("it is longer than " + std::to_string(LargestAssignmentList) +
                   " bytes in all (passed on line " + std::to_string(number) + ")");
        }
        if (byte == '\n') {
            Take(line, assignments);
            line.clear();
            ++number;
            continue;
        }
        if (byte == '\0') {
            refuse("line " + std::to_string(number) + " holds a NUL byte");
        }
        // Tested before the byte is added, so a line may hold 4,096 bytes, a trailing '\r'
        // included.
        if (line.size() == LongestAssignmentLine) {
            refuse("line " + std::to_string(number) + " is longer than " +
                   std::to_string(LongestAssignmentLine) + " bytes");
        }
        line += static_cast<char>(byte);
        // Equal only at the moment the first three bytes are in, so the same bytes later on do not
        // match.
        if (number == 1 && line == ByteOrderMark) {
            refuse("it begins with a byte-order mark: save it without one");
        }
    }
    // The last line may lack its '\n'.
    if (!line.empty()) {
        Take(line, assignments);
    }
    // Reading through the buffer leaves the stream's flags untouched, so the end is marked by
    // hand.
    lines.setstate(std::ios::eofbit);
}

void ReadAssignmentList(const std::string& path, std::vector<std::string>& assignments) {
    InputList list(path);
    ReadAssignments(list.lines(), "the list " + path, assignments);
    // To the byte loop a failed read looks like the end, so it is asked about afterwards; lines
    // already appended stay in the vector if this throws.
    list.requireNoReadFailed();
}
