#include "cli/Vazode.h"

#include "layout/KindChoice.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"
#include "layout/ValueRules.h"
#include "savestate/LockedFile.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace {

constexpr std::string_view HowToName = "name one with --kind";

// A value the user gave that cannot be stored; nothing has been written.
class ERefusedValue : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

struct Options {
    std::string file;
    std::string kind;
    bool json = false;
    std::vector<std::string> fields;      // show: only these
    std::vector<std::string> assignments; // set: "-" reads them from standard input
    std::string from;                     // set: a file of assignments
    int character = 1;
};

std::optional<std::string_view> KindOption(const Options& options) {
    if (options.kind.empty()) {
        return std::nullopt;
    }
    return options.kind;
}

// --- show ------------------------------------------------------------------------------------

nlohmann::ordered_json ShownValue(Field field, int stored) {
    switch (InfoOf(field).shown) {
    case Shown::ListEntry: {
        const int entry = ShownEntry(field, stored);
        return entry < 0
                   ? nlohmann::ordered_json(nullptr)
                   : nlohmann::ordered_json(std::string(EntriesOf(field)[std::size_t(entry)]));
    }
    case Shown::Row:
        return ShowsBackRow(stored) ? "back" : "front";
    case Shown::Decimal:
    case Shown::PlusOne:
    case Shown::Text:
        break;
    }
    return std::stoi(ShownNumber(field, stored));
}

nlohmann::ordered_json CharacterJson(int n, const CharacterRecord& character) {
    nlohmann::ordered_json shown = nlohmann::ordered_json::object();
    shown["character"] = n;
    for (const Field field : EveryField().character) {
        const std::string name(InfoOf(field).name);
        shown[name] = field == Field::Name ? nlohmann::ordered_json(character.name)
                                           : ShownValue(field, character.numbers.at(field));
    }
    return shown;
}

nlohmann::ordered_json PartyJson(const std::string& file, SaveStateKind kind,
                                 const PartyRecord& record) {
    nlohmann::ordered_json party = nlohmann::ordered_json::object();
    for (const Field field : EveryField().party) {
        party[std::string(InfoOf(field).name)] = ShownValue(field, record.party.at(field));
    }
    nlohmann::ordered_json characters = nlohmann::ordered_json::array();
    for (int n = 1; n <= CharacterCount; ++n) {
        characters.push_back(CharacterJson(n, record.characters[std::size_t(n - 1)]));
    }
    return {{"file", file},
            {"kind", KindName(kind)},
            {"emulator", std::string(LayoutOf(kind).emulator)},
            {"party", party},
            {"characters", characters}};
}

std::string AsText(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

// One line an assignment, in the form set takes: "party.Money=5000", "2.RHand=Wight Slayer".
void PrintText(const nlohmann::ordered_json& shown, std::ostream& out) {
    for (const Field field : EveryField().party) {
        const std::string name(InfoOf(field).name);
        out << "party." << name << '=' << AsText(shown["party"][name]) << '\n';
    }
    for (const nlohmann::ordered_json& character : shown["characters"]) {
        for (const Field field : EveryField().character) {
            const std::string name(InfoOf(field).name);
            out << character["character"].get<int>() << '.' << name << '='
                << AsText(character[name]) << '\n';
        }
    }
}

struct Target {
    int character;
    Field field;
};

Target TargetOf(std::string_view target, std::string_view assignment);

// Only the fields named, in the order named: as lines, or as the same JSON with the other
// members left out.
void ShowFields(const Options& options, const nlohmann::ordered_json& shown, std::ostream& out) {
    std::vector<Target> targets;
    for (const std::string& name : options.fields) {
        targets.push_back(TargetOf(name, name));
    }
    if (!options.json) {
        for (const Target& target : targets) {
            const std::string name(InfoOf(target.field).name);
            if (InfoOf(target.field).region == Region::Party) {
                out << "party." << name << '=' << AsText(shown["party"][name]) << '\n';
            } else {
                out << target.character << '.' << name << '='
                    << AsText(shown["characters"][std::size_t(target.character - 1)][name]) << '\n';
            }
        }
        return;
    }
    nlohmann::ordered_json only = shown;
    only["party"] = nlohmann::ordered_json::object();
    for (int n = 1; n <= CharacterCount; ++n) {
        only["characters"][std::size_t(n - 1)] = {{"character", n}};
    }
    for (const Target& target : targets) {
        const std::string name(InfoOf(target.field).name);
        if (InfoOf(target.field).region == Region::Party) {
            only["party"][name] = shown["party"][name];
        } else {
            const std::size_t n = std::size_t(target.character - 1);
            only["characters"][n][name] = shown["characters"][n][name];
        }
    }
    out << only.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void Show(const Options& options, std::ostream& out) {
    const SaveStateKind kind = ChooseKind(options.file, KindOption(options), HowToName);
    const OpenSaveState state = OpenSaveState::OpenFile(options.file, kind);
    const nlohmann::ordered_json shown = PartyJson(options.file, kind, state.party());
    if (!options.fields.empty()) {
        try {
            ShowFields(options, shown, out);
        } catch (const ERefusedValue& refused) {
            throw ERefusedValue(options.file + ": " + refused.what());
        }
    } else if (options.json) {
        // A file name need not be UTF-8; JSON must be: its stray bytes become U+FFFD.
        out << shown.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        PrintText(shown, out);
    }
}

// --- set -------------------------------------------------------------------------------------

// "party.Money" or "2.Str": a party field, or a field of character 1 to 4.
Target TargetOf(std::string_view target, std::string_view assignment) {
    const std::size_t dot = target.find('.');
    const std::string_view owner = target.substr(0, dot);
    const std::string_view name =
        dot == std::string_view::npos ? std::string_view() : target.substr(dot + 1);
    const bool party = owner == "party";
    const bool character = owner.size() == 1 && owner[0] >= '1' && owner[0] <= '4';
    if (!party && !character) {
        throw ERefusedValue(std::string(assignment) +
                            ": say whose field it is: party.FIELD, or 1.FIELD to 4.FIELD");
    }
    for (const FieldInfo& info : FieldTable) {
        if (!SameLetters(info.name, name)) {
            continue;
        }
        if (party != (info.region == Region::Party)) {
            throw ERefusedValue(
                std::string(assignment) + ": " + std::string(info.name) +
                (party ? " belongs to a character (1 to 4)"
                       : " belongs to the party (party." + std::string(info.name) + ")"));
        }
        return {party ? 1 : owner[0] - '0', info.field};
    }
    std::string names;
    for (const FieldInfo& info : FieldTable) {
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    }
    throw ERefusedValue(std::string(assignment) + ": no field is called '" + std::string(name) +
                        "'; the fields are " + names);
}

// Every assignment as the field it names and the value it gives, as the pages would show it;
// the first that cannot be stored refuses them all.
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
    if (const std::optional<Refusal> refusal = OpenSaveState::RefusalOf(plan)) {
        throw ERefusedValue(assignments[refusal->index] + ": " + refusal->why);
    }
    return plan;
}

// One assignment a line, as show prints them; blank lines and lines that begin with # are
// skipped. A value keeps its blanks ("1.Name=Orrin "); only a line end of a Windows editor goes.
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

std::vector<std::string> AssignmentsOf(const Options& options, std::istream& in) {
    std::vector<std::string> assignments;
    for (const std::string& given : options.assignments) {
        if (given == "-") {
            ReadAssignments(in, assignments);
        } else {
            assignments.push_back(given);
        }
    }
    if (!options.from.empty()) {
        std::ifstream list(options.from);
        if (!list) {
            throw EFOpenError(options.from, OpenFailureReason(errno));
        }
        ReadAssignments(list, assignments);
    }
    if (assignments.empty()) {
        throw ERefusedValue("no assignment was given; give FIELD=VALUE, - for standard input, "
                            "or --from LIST");
    }
    return assignments;
}

void Set(const Options& options, std::istream& in) {
    const SaveStateKind kind = ChooseKind(options.file, KindOption(options), HowToName);
    std::vector<ShownEdit> plan;
    try {
        plan = PlanOf(AssignmentsOf(options, in));
    } catch (const ERefusedValue& refused) {
        throw ERefusedValue(options.file + ": " + refused.what() + "; nothing was written");
    }
    OpenSaveState::OpenFile(options.file, kind).apply(plan);
}

void RunQuickAction(const QuickAction& action, const Options& options, std::ostream& out) {
    const SaveStateKind kind = ChooseKind(options.file, KindOption(options), HowToName);
    OpenSaveState::OpenFile(options.file, kind)
        .store({action.character, action.field, action.value, {}});
    out << action.message << '\n';
}

// --- the command line ------------------------------------------------------------------------

void AddFileAndKind(CLI::App& command, Options& options) {
    command.add_option("FILE", options.file, "the save state")->required();
    command.add_option("--kind", options.kind,
                       "the emulator whose state it is: " + KindList() +
                           "; by default the one whose pattern its name matches");
}

int ExitStatusOf(const EVelmoraError& error) {
    if (dynamic_cast<const EFileBusyError*>(&error) != nullptr) {
        return ExitFileBusy;
    }
    const bool refused = dynamic_cast<const ERefusedValue*>(&error) != nullptr ||
                         dynamic_cast<const EKindChoiceError*>(&error) != nullptr;
    return refused ? ExitRefused : ExitFileFailure;
}

} // namespace

namespace {

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    CLI::App app{"Shows and edits the party of a save state of the game.", "vazode"};
    app.set_version_flag("--version", std::string("vazode ") + VELMORA_VERSION);
    app.require_subcommand(1);
    app.footer("Exit statuses: 0 done; 1 refused input, nothing written; 2 the file failed;\n"
               "3 the file is held by another program (busy: try again).");
    Options options;

    CLI::App* show = app.add_subcommand("show", "print the party and the four characters");
    AddFileAndKind(*show, options);
    show->add_option("FIELD", options.fields, "only these fields: 2.Str party.Money ...");
    show->add_flag("--json", options.json, "print one JSON object");
    CLI::App* set = app.add_subcommand("set", "store values: 2.Str=99 1.Name=Orrin 4.Row=back "
                                              "party.Money=5000; all of them or none");
    AddFileAndKind(*set, options);
    set->add_option("ASSIGNMENT", options.assignments,
                    "FIELD=VALUE; - reads one a line from standard input");
    set->add_option("--from", options.from, "read one assignment a line from this file");

    std::vector<std::pair<CLI::App*, const QuickAction*>> actions;
    const auto quick = [&](const char* name, QuickActionId id, const char* about) {
        CLI::App* command = app.add_subcommand(name, about);
        AddFileAndKind(*command, options);
        actions.emplace_back(command, &QuickActionOf(id));
    };
    quick("max-money", QuickActionId::MaxMoney, "set the party's money to 9999999");
    quick("max-jobs", QuickActionId::MaxJobsList, "open every job of the jobs list");
    quick("max-capacity", QuickActionId::MaxCapacity, "set the capacity to 255");
    CLI::App* restore = app.add_subcommand("restore-status", "clear a character's status");
    restore->add_option("N", options.character, "the character, 1 to 4")
        ->required()
        ->check(CLI::Range(1, 4));
    AddFileAndKind(*restore, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error, out, err) == 0 ? ExitDone : ExitRefused;
    }
    try {
        if (show->parsed()) {
            Show(options, out);
        } else if (set->parsed()) {
            Set(options, in);
        } else if (restore->parsed()) {
            RunQuickAction(RestoreStatusOf(options.character), options, out);
        } else {
            for (const auto& [command, action] : actions) {
                if (command->parsed()) {
                    RunQuickAction(*action, options, out);
                }
            }
        }
    } catch (const EVelmoraError& error) {
        err << "vazode: " << error.what() << '\n';
        return ExitStatusOf(error);
    } catch (const std::exception&) {
        // A library's own words would tell the player nothing; the file is what they can act on.
        err << "vazode: " << options.file << ": stopped by an unexpected failure; check the file"
            << '\n';
        return ExitFileFailure;
    }
    return ExitDone;
}

} // namespace

// What was shown must have reached its reader: a full disk or a closed pipe is a failure, not a
// success with nothing printed.
int RunVazode(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err) {
    const int status = Run(argc, argv, in, out, err);
    errno = 0;
    out.flush();
    if (!out) {
        err << "vazode: cannot write the output: "
            << (errno != 0 ? WriteFailureReason(errno) : std::string("the stream refused it"))
            << '\n';
        return ExitFileFailure;
    }
    return status;
}
