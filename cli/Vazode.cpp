#include "cli/Vazode.h"

#include "layout/Failures.h"
#include "layout/KindChoice.h"
#include "layout/NameLists.h"
#include "layout/NearestNames.h"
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
    std::vector<std::string> files; // the quick actions take several
    std::string kind;
    bool json = false;
    bool dryRun = false;
    std::string list;                     // names: jobs, items or spells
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

// A file name as the system spells it may hold a line break or a terminal's escape: in a message
// each control character is written out ("\n", "\x1b"), so that a name can pass neither for a
// second message nor for a command to the terminal.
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
    if (const std::optional<Field> field = FieldNamed(name)) {
        const FieldInfo& info = InfoOf(*field);
        if (party != (info.region == Region::Party)) {
            throw ERefusedValue(
                std::string(assignment) + ": " + std::string(info.name) +
                (party ? " belongs to a character (1 to 4)"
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

// Every assignment as the field it names and the value it gives, as the pages would show it.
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

// The first assignment the open state cannot store refuses them all. Asked of the state, so that
// a value as it shows it (a name with a glyph of two letters, as show prints it) is no change.
const PreparedChange& Storable(const OpenSaveState& state,
                               const std::variant<Refusal, PreparedChange>& prepared,
                               const std::vector<std::string>& assignments) {
    if (const auto* refusal = std::get_if<Refusal>(&prepared)) {
        throw ERefusedValue(state.name() + ": " + assignments[refusal->index] + ": " +
                            refusal->why + "; nothing was written");
    }
    return std::get<PreparedChange>(prepared);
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

// "a.fc0: party.Money 52340 → 9999999", a line a field changed.
void Report(const std::string& file, const std::vector<Change>& changes, std::ostream& out) {
    for (const Change& change : changes) {
        out << Escaped(file) << ": " << TargetName(change.character, change.field) << ' '
            << change.before << " → " << change.after << '\n';
    }
}

void Set(const Options& options, std::istream& in, std::ostream& out) {
    const SaveStateKind kind = ChooseKind(options.file, KindOption(options), HowToName);
    std::vector<std::string> assignments;
    std::vector<ShownEdit> plan;
    try {
        assignments = AssignmentsOf(options, in);
        plan = PlanOf(assignments);
    } catch (const ERefusedValue& refused) {
        throw ERefusedValue(options.file + ": " + refused.what() + "; nothing was written");
    }
    OpenSaveState state = OpenSaveState::OpenFile(options.file, kind);
    const auto prepared = state.prepare(plan);
    const PreparedChange& change = Storable(state, prepared, assignments);
    if (options.dryRun) {
        Report(options.file, change.changes, out);
        state.requireWritable(); // a dry run says when the save itself would fail
        return;
    }
    state.commit(change);
}

// --- the quick actions and the names ---------------------------------------------------------

void RunQuickAction(const QuickAction& action, const std::string& file, const Options& options,
                    std::ostream& out) {
    const SaveStateKind kind = ChooseKind(file, KindOption(options), HowToName);
    OpenSaveState state = OpenSaveState::OpenFile(file, kind);
    const PreparedChange change = state.prepare({action.character, action.field, action.value, {}});
    const std::vector<Change>& changes = change.changes;
    if (changes.empty()) {
        out << Escaped(file) << ": " << TargetName(action.character, action.field) << " is already "
            << state.shown(action.character, action.field).text << '\n';
        return;
    }
    if (options.dryRun) {
        Report(file, changes, out);
        state.requireWritable();
        return;
    }
    state.commit(change);
    Report(file, changes, out);
}

void PrintNames(const std::string& list, std::ostream& out) {
    if (list == "spells") {
        // Eight a level, not tied to any stored byte: each with its level.
        for (std::size_t n = 0; n < MagicNames.size(); ++n) {
            out << "Lv" << n / 8 + 1 << ' ' << MagicNames[n] << '\n';
        }
        return;
    }
    const std::span<const std::string_view> names =
        list == "jobs" ? std::span<const std::string_view>(JobNames) : ItemNames;
    for (std::size_t byte = 0; byte < names.size(); ++byte) {
        out << byte << ' ' << names[byte] << '\n';
    }
}

// --- the command line ------------------------------------------------------------------------

constexpr std::size_t HelpWidth = 80;
constexpr std::size_t HelpColumn = 26;

// Help as a terminal of 80 columns shows it: descriptions wrapped under their own column.
std::string Wrapped(const std::string& text, std::size_t width) {
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        start = end + 1;
    }
    return wrapped;
}

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(HelpColumn); }
    std::string make_option_desc(const CLI::Option* option) const override {
        // The formatter indents each line after the first by itself.
        return Wrapped(CLI::Formatter::make_option_desc(option), HelpWidth - HelpColumn);
    }
};

void AddKind(CLI::App& command, Options& options) {
    std::vector<std::string> names;
    for (const KindLayout& layout : KindLayouts) {
        names.emplace_back(layout.name);
    }
    command
        .add_option("--kind", options.kind,
                    "the emulator whose state it is: " + KindList() +
                        "; by default the one whose pattern its name matches")
        ->option_text("KIND")
        ->check(CLI::IsMember(names, CLI::ignore_case));
}

void AddFileAndKind(CLI::App& command, Options& options) {
    command.add_option("FILE", options.file, "the save state")->required()->type_name("");
    AddKind(command, options);
}

void AddFilesAndKind(CLI::App& command, Options& options) {
    command.add_option("FILE", options.files, "the save states, each in turn")
        ->required()
        ->type_name("");
    AddKind(command, options);
    command.add_flag("--dry-run", options.dryRun,
                     "check and print what would change; write nothing");
}

int ExitStatusOf(const EVelmoraError& error) {
    if (dynamic_cast<const EFileBusyError*>(&error) != nullptr) {
        return ExitFileBusy;
    }
    const bool refused = dynamic_cast<const ERefusedValue*>(&error) != nullptr ||
                         dynamic_cast<const EKindChoiceError*>(&error) != nullptr;
    return refused ? ExitRefused : ExitFileFailure;
}

// A failure in the tool's words: a state of another kind is named with the --kind that opens it.
std::string Said(const EVelmoraError& error) {
    if (const auto* other = dynamic_cast<const EAnotherKindError*>(&error)) {
        return other->statement + "; name its kind with --kind " + KindName(other->kindItIs);
    }
    return error.what();
}

// Runs one file's part of a command; a failure is said and its status returned.
template <typename Step> int Guarded(const std::string& file, std::ostream& err, Step step) {
    try {
        step();
        return ExitDone;
    } catch (const EVelmoraError& error) {
        err << "vazode: " << Escaped(Said(error)) << '\n';
        return ExitStatusOf(error);
    } catch (const std::exception&) {
        // A library's own words would tell the player nothing; the file is what they can act on.
        err << "vazode: " << Escaped(file) << ": stopped by an unexpected failure; check the file"
            << '\n';
        return ExitFileFailure;
    }
}

// The first word that is no option nor an option's value, where a command should stand.
std::string CommandWord(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--kind") {
            ++i;
        } else if (!word.starts_with("-")) {
            return std::string(word);
        }
    }
    return {};
}

std::string ParseFailure(const CLI::App& app, const CLI::ParseError& error, int argc,
                         const char* const* argv) {
    const std::string word = CommandWord(argc, argv);
    std::vector<std::string_view> commands;
    for (const CLI::App* command : app.get_subcommands({})) {
        commands.push_back(command->get_name());
    }
    if (word.empty()) {
        return "say what to do: " + Listed(commands) + " (vazode --help)";
    }
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
        return "'" + word + "' is no command" + DidYouMean(word, commands) + "; the commands are " +
               Listed(commands) + " (vazode --help)";
    }
    return error.what() + std::string(" (vazode ") + word + " --help)";
}

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    CLI::App app{"Shows and edits the party of a save state of the game.", "vazode"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("vazode ") + VELMORA_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer("Exit statuses: 0 done; 1 refused input, nothing written; 2 the file failed or\n"
               "the output could not be written; 3 the file is held by another program (busy:\n"
               "try again).");
    Options options;
    AddKind(app, options);

    CLI::App* show = app.add_subcommand("show", "print the party and the four characters");
    AddFileAndKind(*show, options);
    show->add_option("FIELD", options.fields, "only these fields, as 2.Str party.Money")
        ->type_name("");
    show->add_flag("--json", options.json, "print one JSON object");
    CLI::App* set = app.add_subcommand("set", "store values, all of them or none");
    AddFileAndKind(*set, options);
    set->add_option("ASSIGNMENT", options.assignments,
                    "FIELD=VALUE, as 2.Str=99 1.Name=Orrin 4.Row=back party.Money=5000; - reads "
                    "one a line from standard input")
        ->type_name("");
    set->add_option("--from", options.from, "read one assignment a line from this file")
        ->option_text("LIST");
    set->add_flag("--dry-run", options.dryRun, "check and print what would change; write nothing");
    CLI::App* names =
        app.add_subcommand("names", "print the names a field takes, with their bytes");
    names->add_option("LIST", options.list, "jobs, items or spells")
        ->required()
        ->type_name("")
        ->check(CLI::IsMember({"jobs", "items", "spells"}, CLI::ignore_case));

    std::vector<std::pair<CLI::App*, const QuickAction*>> actions;
    const auto quick = [&](const char* name, QuickActionId id, const char* about) {
        CLI::App* command = app.add_subcommand(name, about);
        AddFilesAndKind(*command, options);
        actions.emplace_back(command, &QuickActionOf(id));
    };
    quick("max-money", QuickActionId::MaxMoney, "set the party's money to 9999999");
    quick("max-jobs", QuickActionId::MaxJobsList, "open every job of the jobs list");
    quick("max-capacity", QuickActionId::MaxCapacity, "set the capacity to 255");
    CLI::App* restore = app.add_subcommand("restore-status", "clear a character's status");
    restore->add_option("N", options.character, "the character, 1 to 4")
        ->required()
        ->type_name("")
        ->check(CLI::Range(1, 4));
    AddFilesAndKind(*restore, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, out, err);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help, out, err);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version, out, err);
    } catch (const CLI::ParseError& error) {
        err << "vazode: " << Escaped(ParseFailure(app, error, argc, argv)) << '\n';
        return ExitRefused;
    }
    if (show->parsed()) {
        return Guarded(options.file, err, [&] { Show(options, out); });
    }
    if (set->parsed()) {
        return Guarded(options.file, err, [&] { Set(options, in, out); });
    }
    if (names->parsed()) {
        PrintNames(options.list, out);
        return ExitDone;
    }
    const QuickAction* action = restore->parsed() ? &RestoreStatusOf(options.character) : nullptr;
    for (const auto& [command, quickAction] : actions) {
        if (command->parsed()) {
            action = quickAction;
        }
    }
    // Each file in turn, each reported; the gravest failure is the status.
    int status = ExitDone;
    for (const std::string& file : options.files) {
        status = std::max(status,
                          Guarded(file, err, [&] { RunQuickAction(*action, file, options, out); }));
    }
    return status;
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
