// A save state opened without the dialog: named on the command line, or dropped on the window.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"
#include "ui/toolkit/FailureReport.h"

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// One way of opening a file and its expected outcome. The file name and the contents are set
// separately, so a case can pair a name with the state of a different kind.
struct OpenCase {
    const char* name;
    const char* fileName;
    SaveStateKind kindInFile;
    const char* kindName;              // "" for none
    std::optional<SaveStateKind> kind; // none: refused
    // A part of the message, not all of it; left empty where the file is accepted, since the test
    // returns before reading it.
    const char* refusal;
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

// "party.state" fits both *.st* and *.state*. With RetroArch contents the signature settles the
// kind; with NESticle contents the choice stays open and the file is refused. "party.st0" fits one
// pattern, yet an unknown kind name is still refused and not passed over in favour of the pattern.
const OpenCase OpenCases[] = {
    {"by_pattern", "party.rs2", SaveStateKind::Rocknes, "", SaveStateKind::Rocknes, ""},
    {"by_kind_name", "party.sav", SaveStateKind::Fceux, "fceux", SaveStateKind::Fceux, ""},
    {"by_signature_among_two_patterns", "party.state", SaveStateKind::RetroArch, "",
     SaveStateKind::RetroArch, ""},
    {"several_patterns", "party.state", SaveStateKind::NESticle, "", std::nullopt,
     "matches several save-state kinds (nesticle (*.st*), retroarch (*.state*)); open it with "
     "Load and choose its filter"},
    {"no_pattern", "party.sav", SaveStateKind::NESticle, "", std::nullopt,
     "matches the pattern of no save-state kind"},
    {"unknown_kind_name", "party.st0", SaveStateKind::NESticle, "zsnes", std::nullopt,
     "The kind 'zsnes' named for"},
    {"another_kinds_state", "party.st0", SaveStateKind::Fceux, "", std::nullopt,
     "is a save state of FCEUX, not of NESticle"},
};

class OpenFileCase : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFileCase, LoadsTheKindItNamesOrRefusesAndChangesNothing) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const QString path =
        QString::fromStdString(SampleParty(c.kindInFile).writeTo(dir.file(c.fileName)));
    Editor editor;
    // Taken before opening, so that a refusal can be shown to have left the pages as they were.
    const QStringList before = editor.pageSnapshot();
    RunHandler([&] { editor.window().OpenFile(path, QString::fromLatin1(c.kindName)); });
    const auto shown = TakeShown();
    if (c.kind) {
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
        // The sample name has six characters including the blank at its end, which must survive
        // loading.
        EXPECT_EQ(editor.text(1, "txtName"), "Orrin ");
        EXPECT_TRUE(editor.window().cmdSave->isEnabled());
        const Editor::Preselection next = editor.cancelLoad();
        EXPECT_EQ(next.file, path) << "the next Load preselects it";
        EXPECT_EQ(next.filter, QString::fromLatin1(LayoutOf(*c.kind).filterName));
        // What follows concerns refused files alone.
        return;
    }
    // Exactly one message is expected, and it must exist before shown[0] is read.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(c.refusal)))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(path)) << shown[0].text.toStdString();
    EXPECT_EQ(editor.pageSnapshot(), before);
    // Save is disabled at start and must stay so, as no state has been loaded.
    EXPECT_FALSE(editor.window().cmdSave->isEnabled());
}

// The case names become parts of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(OpenFile, OpenFileCase, ::testing::ValuesIn(OpenCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DropFile, OneDroppedStateIsLoadedAsIfNamedOnTheCommandLine) {
    TempDir dir;
    const std::string path = SampleParty(SaveStateKind::Mednafen).writeTo(dir.file("party.mc1"));
    Editor editor;
    EXPECT_TRUE(Drop(editor.window(), {QUrl::fromLocalFile(QString::fromStdString(path))}));
    EXPECT_EQ(editor.text(1, "txtName"), "Orrin ");
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(DropFile, SeveralFilesOrAWebAddressAreNotTaken) {
    TempDir dir;
    const QUrl a = QUrl::fromLocalFile(
        QString::fromStdString(SampleParty(SaveStateKind::NESticle).writeTo(dir.file("a.st0"))));
    const QUrl b = QUrl::fromLocalFile(
        QString::fromStdString(SampleParty(SaveStateKind::NESticle).writeTo(dir.file("b.st0"))));
    Editor editor;
    const QStringList before = editor.pageSnapshot();
    // Two files that could each be loaded alone are turned down together, and without a message.
    EXPECT_FALSE(Drop(editor.window(), {a, b}));
    // The name a.st0 would fit a pattern; the address is turned down because it is not a local
    // file.
    EXPECT_FALSE(Drop(editor.window(), {QUrl(QStringLiteral("http://127.0.0.1/a.st0"))}));
    EXPECT_EQ(editor.pageSnapshot(), before);
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(DropFile, ARefusedDropIsReportedAfterTheDrop) {
    TempDir dir;
    const std::string path = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("a.bin"));
    Editor editor;
    // Unlike several files or a web address, a single local file is taken by the drop even when it
    // cannot be opened. The contents are a valid state, but "a.bin" fits no pattern, so the
    // refusal comes as a message.
    EXPECT_TRUE(Drop(editor.window(), {QUrl::fromLocalFile(QString::fromStdString(path))}));
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains("matches the pattern of no save-state kind"));
}

struct EditorRun {
    // The exit code, or -1 when the program did not finish.
    int status;
    QString out, err;
};

// The editor program itself, with the arguments and no display: only what ends at once.
EditorRun RunEditor(const QStringList& arguments) {
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without this the program would inherit a platform chosen for the tests and could start
    // without a display after all.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(VELMORA_EDITOR_PROGRAM), arguments);
    // A program that waits for something instead of ending is killed after 20 seconds, and the
    // second wait lets it go before the QProcess is destroyed. The status -1 matches no expected
    // one, so the test fails instead of hanging.
    if (!editor.waitForFinished(20000)) {
        editor.kill();
        editor.waitForFinished(5000);
        return {-1, {}, {}};
    }
    return {editor.exitCode(), QString::fromLocal8Bit(editor.readAllStandardOutput()),
            QString::fromLocal8Bit(editor.readAllStandardError())};
}

TEST(CommandLine, HelpVersionAndWrongUseAnswerWithoutADisplay) {
    const struct {
        QStringList arguments;
        int status;
        QString out, err;
    } cases[] = {
        {{"--version"}, 0, "velmora-vazode 1.", ""},
        {{"--help"}, 0, "--kind <KIND>", ""},
        {{"--bogus"}, 1, "", "Unknown option 'bogus'"},
        {{"a.st0", "b.st0"}, 1, "", "open one file at a time"},
        {{"--kind", "fceux"}, 1, "", "--kind names a FILE's kind"},
    };
    for (const auto& c : cases) {
        const EditorRun run = RunEditor(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        // An empty expected text is contained in any output, so each case compares the one stream
        // it names a text for.
        EXPECT_TRUE(run.out.contains(c.out)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    }
}

// The editor's help lists the kinds from the same table as everything else: each by its short
// name and its pattern.
TEST(CommandLine, HelpNamesEveryKindAndItsPattern) {
    const EditorRun run = RunEditor({"--help"});
    ASSERT_EQ(run.status, 0);
    // Folds line breaks and runs of blanks into single blanks, so a name and its pattern are found
    // even if the help wraps between them.
    const QString help = run.out.simplified();
    for (const KindLayout& kind : KindLayouts) {
        // Builds the form "nesticle (*.st*)". Name and pattern are passed with their lengths, so
        // no terminating zero is relied on.
        const QString named =
            QString::fromLatin1(kind.name.data(), qsizetype(kind.name.size())) +
            QStringLiteral(" (") +
            QString::fromLatin1(kind.pattern.data(), qsizetype(kind.pattern.size())) +
            QLatin1Char(')');
        EXPECT_TRUE(help.contains(named)) << named.toStdString() << " in " << help.toStdString();
    }
}

} // namespace
