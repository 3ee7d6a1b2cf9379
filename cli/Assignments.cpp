#include "cli/Assignments.h"

#include "cli/Messages.h"
#include "layout/NearestNames.h"

#include <istream>
#include <set>

Target TargetOf(std::string_view target, std::string_view assignment) {
    const std::size_t dot = target.find('.');
    const std::string_view owner = target.substr(0, dot);
    const std::string_view name =
        dot == std::string_view::npos ? std::string_view() : target.substr(dot + 1);
    const bool party = owner == "party";
    const bool character = owner.size() == 1 && owner[0] >= '1' && owner[0] < '1' + CharacterCount;
    if (!party && !character) {
        throw ERefusedValue(std::string(assignment) +
                            ": say whose field it is: party.FIELD, or 1.FIELD to " +
                            std::to_string(CharacterCount) + ".FIELD");
    }
    if (const std::optional<Field> field = FieldNamed(name)) {
        const FieldInfo& info = InfoOf(*field);
        if (party != (info.region == Region::Party)) {
            throw ERefusedValue(
                std::string(assignment) + ": " + std::string(info.name) +
                (party ? " belongs to a character (1 to " + std::to_string(CharacterCount) + ")"
                       : " belongs to the party (party." + std::string(info.name) + ")"));
        }
        return {party ? 1 : owner[0] - '0', info.field};
    }
    const std::vector<std::string_view> names = FieldNames();
    throw ERefusedValue(std::string(assignment) + ": no field is called '" + std::string(name) +
                        "'" + DidYouMean(name, names) + "; the fields are " + Listed(names));
}

std::string TargetName(int character, Field field) {
    return (InfoOf(field).region == Region::Party ? std::string("party")
                                                  : std::to_string(character)) +
           "." + std::string(InfoOf(field).name);
}

std::vector<ShownEdit> PlanOf(const std::vector<std::string>& assignments) {
    std::vector<ShownEdit> plan;
    std::set<std::pair<int, Field>> assigned;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            throw ERefusedValue(assignment + ": an assignment reads FIELD=VALUE, as 2.Str=99");
        }
        const Target target = TargetOf(std::string_view(assignment).substr(0, equals), assignment);
        if (!assigned.insert({target.character, target.field}).second) {
            throw ERefusedValue(assignment + ": the field is assigned more than once");
        }
        plan.push_back({target.character, target.field, assignment.substr(equals + 1)});
    }
    return plan;
}

// A value keeps its blanks ("1.Name=Orrin "); only a line end of a Windows editor goes.
void ReadAssignments(std::istream& lines, std::vector<std::string>& assignments) {
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (!blank && line.front() != '#') {
            assignments.push_back(line);
        }
    }
}
