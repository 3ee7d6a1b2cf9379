// The command table of vazode and how it says what happened: the commands, their options, and
// the exit status and message of each file's part.

#include "cli/Vazode.h"

#include "cli/Assignments.h"
#include "cli/Messages.h"
#include "cli/Render.h"
#include "layout/Failures.h"
#include "layout/FileReads.h"
#include "layout/KindChoice.h"
#include "layout/NameLists.h"
#include "layout/NearestNames.h"
#include "layout/OpenSaveState.h"
#include "layout/Party.h"
#include "layout/QuickActions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace {

constexpr std::string_view HowToName = "name one with --kind";

struct Options {
    std::string file;
    std::vector<std::string> files; // the quick actions take several
    std::string kind;
    bool json = false;
    bool dryRun = false;
    std::string list;                     // names: jobs, items or spells; words: what
    std::vector<std::string> fields;      // show: only these
    std::vector<std::string> assignments; // set: "-" reads them from standard input
    std::string from;                     // set: a file of assignments
    int character = 1;                    // restore-status: whose; restore: which backup
    bool noBackup = false;
};

std::optional<std::string_view> KindOption(const Options& options) {
    if (options.kind.empty()) {
        return std::nullopt;
    }
    return options.kind;
}

// An open that had to undo a save stopped half-way says so before whatever the command does.
void SayUndone(const OpenSaveState& state, std::ostream& err) {
    if (state.undone()) {
        err << "vazode: " << Escaped(*state.undone()) << '\n';
    }
}

OpenSaveState Opened(const std::string& file, const Options& options, std::ostream& err) {
    OpenSaveState state =
        OpenSaveState::OpenFile(file, ChooseKind(file, KindOption(options), HowToName));
    SayUndone(state, err);
    if (options.noBackup) {
        state.keepBackupsIn(std::nullopt);
    }
    return state;
}

// --- show ------------------------------------------------------------------------------------

void Show(const Options& options, std::ostream& out, std::ostream& err) {
    const OpenSaveState state = Opened(options.file, options, err);
    const ShownJson shown = PartyJson(options.file, state);
    if (!options.fields.empty()) {
        std::vector<Target> targets;
        try {
            for (const std::string& name : options.fields) {
                targets.push_back(TargetOf(name, name));
            }
        } catch (const ERefusedValue& refused) {
            throw ERefusedValue(options.file + ": " + refused.what());
        }
        PrintFields(shown, targets, options.json, out);
    } else if (options.json) {
        PrintJson(shown, out);
    } else {
        PrintText(shown, out);
    }
}

// --- set -------------------------------------------------------------------------------------

// The first assignment the open state cannot store refuses them all. Asked of the state, so that
// a value as it shows it (a name with a glyph of two letters, as show prints it) is no change.
// The refusal quotes the value that the assignment before it quotes already: once is enough.
const PreparedChange& Storable(const OpenSaveState& state,
                               const std::variant<Refusal, PreparedChange>& prepared,
                               const std::vector<std::string>& assignments) {
    if (const auto* refusal = std::get_if<Refusal>(&prepared)) {
        const std::string& assignment = assignments[refusal->index];
        const std::string_view value =
            std::string_view(assignment).substr(assignment.find('=') + 1);
        throw ERefusedValue(state.name() + ": " + Shortened(assignment) + ": " +
                            WithoutTheValue(refusal->why, value) + "; nothing was written");
    }
    return std::get<PreparedChange>(prepared);
}

std::vector<std::string> AssignmentsOf(const Options& options, std::istream& in) {
    std::vector<std::string> assignments;
    for (const std::string& given : options.assignments) {
        if (given == "-") {
            ReadAssignments(in, "standard input", assignments);
        } else {
            assignments.push_back(given);
        }
    }
    if (!options.from.empty()) {
        ReadAssignmentList(options.from, assignments);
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

void Set(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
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
    SayUndone(state, err);
    if (options.noBackup) {
        state.keepBackupsIn(std::nullopt);
    }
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
                    std::ostream& out, std::ostream& err) {
    OpenSaveState state = Opened(file, options, err);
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

// --- backups ---------------------------------------------------------------------------------

// The fields where a backup differs from the file now, in show's form with the backup's values.
ShownJson Differences(const OpenSaveState& then, const OpenSaveState& now) {
    ShownJson differs = ShownJson::object();
    for (const Change& change : ShownDifferences(now, then)) {
        differs[TargetName(change.character, change.field)] =
            FieldJson(then, change.character, change.field);
    }
    return differs;
}

std::string AsAssignments(const ShownJson& differs) {
    std::string text;
    for (const auto& [target, value] : differs.items()) {
        text += " " + target + "=" + AsText(value);
    }
    return text.empty() ? " the same as the file now" : text;
}

// A damaged backup is listed as such with why, and the others after it still: it is the list
// that tells the player which of them can be put back.
void ListBackups(const Options& options, std::ostream& out, std::ostream& err) {
    const OpenSaveState state = Opened(options.file, options, err);
    const std::vector<Backup> backups = state.backups();
    ShownJson listed = ShownJson::array();
    for (std::size_t n = 0; n < backups.size(); ++n) {
        const Backup& backup = backups[n];
        std::optional<ShownJson> differs;
        std::string damaged;
        try {
            differs = Differences(state.openBackup(backup), state);
        } catch (const EVelmoraError& error) {
            damaged = error.what();
        }
        if (options.json) {
            ShownJson entry = {{"number", n + 1},
                               {"time", backup.time},
                               {"size", backup.size},
                               {"path", backup.path}};
            if (differs) {
                entry["differs"] = *differs;
            } else {
                entry["damaged"] = damaged;
            }
            listed.push_back(entry);
        } else {
            out << n + 1 << ' ' << backup.time << " UTC, " << backup.size << " bytes:"
                << (differs ? AsAssignments(*differs) : " damaged: " + Escaped(damaged)) << '\n';
        }
    }
    if (options.json) {
        PrintJson({{"file", options.file}, {"backups", listed}}, out);
    } else if (backups.empty()) {
        out << Escaped(options.file) << ": no backup is kept\n";
    }
}

void Restore(const Options& options, std::ostream& out, std::ostream& err) {
    OpenSaveState state = Opened(options.file, options, err);
    const std::vector<Backup> backups = state.backups();
    if (options.character < 1 || static_cast<std::size_t>(options.character) > backups.size()) {
        throw ERefusedValue(
            options.file + ": there is no backup " + std::to_string(options.character) + "; " +
            (backups.empty() ? std::string("no backup is kept")
                             : "the backups are 1 to " + std::to_string(backups.size()) +
                                   " (vazode backups FILE)"));
    }
    const Backup& chosen = backups[std::size_t(options.character - 1)];
    state.restore(chosen);
    out << Escaped(options.file) << ": restored the backup of " << chosen.time << " UTC\n";
}

const NamedList& ListNamed(const std::string& name) {
    const auto found = std::find_if(NamedLists.begin(), NamedLists.end(),
                                    [&](const NamedList& l) { return SameLetters(l.name, name); });
    if (found == NamedLists.end()) {
        throw ERefusedValue("no list is called " + name);
    }
    return *found;
}

void PrintNames(const std::string& list, std::ostream& out) {
    const NamedList& named = ListNamed(list);
    if (named.byLevel) {
        for (std::size_t n = 0; n < named.entries.size(); ++n) {
            out << "Lv" << n / std::size_t(SpellsPerLevel) + 1 << ' ' << named.entries[n] << '\n';
        }
        return;
    }
    for (std::size_t byte = 0; byte < named.entries.size(); ++byte) {
        out << byte << ' ' << named.entries[byte] << '\n';
    }
}

std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (const NamedList& list : NamedLists) {
        names.emplace_back(list.name);
    }
    return names;
}

// "jobs, items or spells".
std::string ListChoices() {
    const std::vector<std::string> names = ListNames();
    std::string choices;
    for (std::size_t i = 0; i < names.size(); ++i) {
        choices += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return choices;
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
        if (!command->get_group().empty()) {
            commands.push_back(command->get_name());
        }
    }
    if (word.empty()) {
        return "say what to do: " + Listed(commands) + " (vazode --help)";
    }
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
        return "'" + Shortened(word) + "' is no command" + DidYouMean(word, commands) +
               "; the commands are " + Listed(commands) + " (vazode --help)";
    }
    // The parser's words quote what it was given, however long.
    std::string said = error.what();
    for (int i = 1; i < argc; ++i) {
        said = WithoutTheValue(said, argv[i]);
    }
    return said + " (vazode " + word + " --help)";
}

// The quick actions' commands, each once, in the table's order: Restore Status is one command
// that names its character.
std::vector<const QuickAction*> QuickCommands() {
    std::vector<const QuickAction*> commands;
    for (const QuickAction& action : QuickActions) {
        if (std::none_of(commands.begin(), commands.end(), [&](const QuickAction* listed) {
                return listed->command == action.command;
            })) {
            commands.push_back(&action);
        }
    }
    return commands;
}

const QuickAction& QuickActionRun(const QuickAction& command, int character) {
    if (!OfACharacter(command)) {
        return command;
    }
    return RestoreStatusOf(character);
}

// What the bash completion offers, asked of vazode so that it can never differ from what vazode
// takes: the commands, the options, the kinds, the fields of the party and of a character, and
// the lists names prints.
void PrintWords(const CLI::App& app, const std::string& what, std::ostream& out) {
    std::vector<std::string> words;
    if (what == "commands") {
        for (const CLI::App* command : app.get_subcommands({})) {
            if (!command->get_group().empty()) {
                words.push_back(command->get_name());
            }
        }
    } else if (what == "options" || what.starts_with("options:")) {
        // Of one command (options:set) only what that command takes, so that the completion
        // never offers an option the command would refuse.
        std::set<std::string> options{"--help"};
        const auto take = [&](const CLI::App& from) {
            for (const CLI::Option* option : from.get_options()) {
                for (const std::string& name : option->get_lnames()) {
                    options.insert("--" + name);
                }
            }
        };
        take(app);
        const std::string only = what == "options" ? std::string() : what.substr(8);
        for (const CLI::App* command : app.get_subcommands({})) {
            if (only.empty() || command->get_name() == only) {
                take(*command);
            }
        }
        words.assign(options.begin(), options.end());
    } else if (what == "kinds") {
        for (const KindLayout& layout : KindLayouts) {
            words.emplace_back(layout.name);
        }
    } else if (what == "party-fields" || what == "character-fields") {
        const FieldSelection every = EveryField();
        for (const Field field : what == "party-fields" ? every.party : every.character) {
            words.emplace_back(InfoOf(field).name);
        }
    } else if (what == "lists") {
        words = ListNames();
    } else if (what.starts_with("entries:")) {
        // What may follow FIELD= for a field that chooses from a list, or the row.
        if (const std::optional<Field> field = FieldNamed(what.substr(8))) {
            if (InfoOf(*field).shown == Shown::ListEntry) {
                const std::span<const std::string_view> entries = EntriesOf(*field);
                words.assign(entries.begin(), entries.end());
            } else if (InfoOf(*field).shown == Shown::Row) {
                words = {"front", "back"};
            }
        }
    }
    for (const std::string& word : words) {
        out << word << '\n';
    }
}

// Where a command reads and writes.
struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// A command of vazode, one row: its name and help line (none for one the help leaves out), the
// arguments and options it takes, and what it does once they are parsed.
struct Command {
    std::string name;
    std::string about;
    std::function<void(CLI::App& command, Options& options)> takes;
    std::function<int(const Options& options, const CLI::App& app, Streams streams)> runs;
};

Command QuickCommand(const QuickAction& action) {
    return {std::string(action.command), std::string(action.about),
            [&action](CLI::App& command, Options& options) {
                if (OfACharacter(action)) {
                    command
                        .add_option("N", options.character,
                                    "the character, 1 to " + std::to_string(CharacterCount))
                        ->required()
                        ->type_name("")
                        ->check(CLI::Range(1, CharacterCount));
                }
                AddFilesAndKind(command, options);
            },
            [&action](const Options& options, const CLI::App&, Streams streams) {
                const QuickAction& run = QuickActionRun(action, options.character);
                // Each file in turn, each reported; the gravest failure is the status.
                int status = ExitDone;
                for (const std::string& file : options.files) {
                    status =
                        std::max(status, Guarded(file, streams.err, [&] {
                                     RunQuickAction(run, file, options, streams.out, streams.err);
                                 }));
                }
                return status;
            }};
}

// Every command, in the order the help lists them.
std::vector<Command> Commands() {
    std::vector<Command> commands{
        {"show", "print the party and the four characters",
         [](CLI::App& command, Options& options) {
             AddFileAndKind(command, options);
             command.add_option("FIELD", options.fields, "only these fields, as 2.Str party.Money")
                 ->type_name("");
             command.add_flag("--json", options.json, "print one JSON object");
         },
         [](const Options& options, const CLI::App&, Streams streams) {
             return Guarded(options.file, streams.err,
                            [&] { Show(options, streams.out, streams.err); });
         }},
        {"set", "store values, all of them or none",
         [](CLI::App& command, Options& options) {
             AddFileAndKind(command, options);
             command
                 .add_option("ASSIGNMENT", options.assignments,
                             "FIELD=VALUE, as 2.Str=99 1.Name=Orrin 4.Row=back party.Money=5000; "
                             "- reads one a line from standard input")
                 ->type_name("");
             command
                 .add_option("--from", options.from, "read one assignment a line from this file")
                 ->option_text("LIST");
             command.add_flag("--dry-run", options.dryRun,
                              "check and print what would change; write nothing");
         },
         [](const Options& options, const CLI::App&, Streams streams) {
             return Guarded(options.file, streams.err,
                            [&] { Set(options, streams.in, streams.out, streams.err); });
         }},
        {"names", "print the names a field takes, with their bytes",
         [](CLI::App& command, Options& options) {
             command.add_option("LIST", options.list, ListChoices())
                 ->required()
                 ->type_name("")
                 ->check(CLI::IsMember(ListNames(), CLI::ignore_case));
         },
         [](const Options& options, const CLI::App&, Streams streams) {
             PrintNames(options.list, streams.out);
             return ExitDone;
         }},
    };
    for (const QuickAction* action : QuickCommands()) {
        commands.push_back(QuickCommand(*action));
    }
    commands.push_back({"backups", "list the backups kept of a save state",
                        [](CLI::App& command, Options& options) {
                            AddFileAndKind(command, options);
                            command.add_flag("--json", options.json, "print one JSON object");
                        },
                        [](const Options& options, const CLI::App&, Streams streams) {
                            return Guarded(options.file, streams.err,
                                           [&] { ListBackups(options, streams.out, streams.err); });
                        }});
    commands.push_back(
        {"restore", "put a backup back, keeping the state as it is first",
         [](CLI::App& command, Options& options) {
             AddFileAndKind(command, options);
             command.add_option("N", options.character, "the backup, 1 the newest (the default)")
                 ->type_name("");
         },
         [](const Options& options, const CLI::App&, Streams streams) {
             return Guarded(options.file, streams.err,
                            [&] { Restore(options, streams.out, streams.err); });
         }});
    // For the bash completion only; not listed in the help.
    commands.push_back({"words", "",
                        [](CLI::App& command, Options& options) {
                            command.add_option("WHAT", options.list)->required();
                        },
                        [](const Options& options, const CLI::App& app, Streams streams) {
                            PrintWords(app, options.list, streams.out);
                            return ExitDone;
                        }});
    return commands;
}

// What the help says below the commands: where the backups go and how many are kept, from the
// backups' own bounds, and what each exit status means.
std::string HelpFooter() {
    std::string statuses = "Exit statuses:";
    for (std::size_t i = 0; i < ExitStatuses.size(); ++i) {
        statuses += " " + std::to_string(ExitStatuses[i].code) + " " +
                    std::string(ExitStatuses[i].meaning) +
                    (i + 1 == ExitStatuses.size() ? "." : ";");
    }
    return Wrapped("Before its first write to a state, vazode keeps the state as it was in "
                   "$XDG_STATE_HOME/velmora-vazode/backups (~/.local/state/velmora-vazode/backups "
                   "when unset): the " +
                       std::to_string(BackupsKeptOfEachState) + " newest of each state and " +
                       std::to_string(BackupsKeptInAll >> 20) +
                       " MiB in all (vazode backups FILE, vazode restore FILE [N]).",
                   HelpWidth) +
           "\n\n" + Wrapped(statuses, HelpWidth);
}

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    CLI::App app{"Shows and edits the party of a save state of the game.", "vazode"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("vazode ") + VELMORA_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(HelpFooter());
    Options options;
    AddKind(app, options);
    const std::vector<Command> commands = Commands();
    std::vector<CLI::App*> parsers;
    for (const Command& command : commands) {
        CLI::App* parser = app.add_subcommand(command.name, command.about);
        if (command.about.empty()) {
            parser->group("");
        }
        command.takes(*parser, options);
        parsers.push_back(parser);
    }
    app.add_flag("--no-backup", options.noBackup,
                 "write without keeping the state as it was in the backups folder first");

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
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (parsers[i]->parsed()) {
            return commands[i].runs(options, app, {in, out, err});
        }
    }
    return ExitRefused; // require_subcommand leaves none unparsed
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
            << (errno != 0 ? OutputFailureReason(errno) : std::string("the stream refused it"))
            << '\n';
        return ExitFileFailure;
    }
    return status;
}
