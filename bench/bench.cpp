// Measures the editor against anchors, side by side, and prints one line a figure: what was
// measured, its anchor, and the ratio of the two (the least and the median of many rounds, each
// round timing both, in turns). Run from the build folder: bench/bench, or bench/bench start-up
// for the start-up and peak memory figures alone.

#include "fixtures/Emulators.h"
#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/FieldAccess.h"
#include "layout/FileReads.h"
#include "layout/Party.h"
#include "savestate/WholeFile.h"
#include "savestate/Zlib.h"
#include "ui/Velmora.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char** environ;

using namespace fixtures;
using Clock = std::chrono::steady_clock;

namespace {

// Each ratio is the project's figure divided by its anchor's, so 2.00x means twice the time or
// memory and a value below 1 means the project needs less.
struct Ratios {
    double least, median;
};

// Takes its own copy, so the sort leaves the caller's order alone. At least one value is required,
// since front() of an empty vector is undefined. The median is the element at size / 2: index 20
// of 41 rounds, or the upper of the two middle ones for an even count.
Ratios Summary(std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    return {ratios.front(), ratios[ratios.size() / 2]};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintLine(const std::string& figure, const std::string& anchor, Ratios ratios,
               const std::string& measured) {
    std::printf("%-44s | %-48s | min %6.2fx  median %6.2fx | %s\n", figure.c_str(), anchor.c_str(),
                ratios.least, ratios.median, measured.c_str());
    // Output to a pipe or a file is buffered in blocks; flushing here shows each figure as soon as
    // it is measured and keeps the earlier ones if a long run is cut short.
    std::fflush(stdout);
}

std::string Micro(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
}

std::string Milli(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

// Returns the mean time of one call. The clock is read twice for the whole batch, so its own cost
// is spread over the repeats; repeat must be above zero, as it is the divisor.
double Seconds(const std::function<void()>& work, int repeat) {
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) {
        work();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / repeat;
}

// Times project and anchor in turns, the one first in one round and the other in the next.
void Compare(const std::string& figure, const std::string& anchorName,
             const std::function<void()>& project, const std::function<void()>& anchor, int rounds,
             int repeat) {
    // A ratio is formed from the two times of one round, so a slow spell of the machine tends to
    // touch both sides of it. The project's times are kept as well, because the printed line ends
    // with their median.
    std::vector<double> ratios, projectTimes;
    for (int round = 0; round < rounds; ++round) {
        double p = 0, a = 0;
        if (round % 2 == 0) {
            p = Seconds(project, repeat);
            a = Seconds(anchor, repeat);
        } else {
            a = Seconds(anchor, repeat);
            p = Seconds(project, repeat);
        }
        ratios.push_back(p / a);
        projectTimes.push_back(p);
    }
    PrintLine(figure, anchorName, Summary(ratios), Micro(Median(projectTimes)));
}

// --- the byte cycle against the system calls it makes -----------------------------------------

// What a cycle must do: open without blocking, make sure it is a regular file, take the two
// locks (and, to read, ask whether another program holds one), move one byte, close.
void RawCycle(const std::string& file, bool write) {
    // Closing the descriptor at the end releases both locks, so no cycle leaves one behind for the
    // next.
    const int fd =
        ::open(file.c_str(), (write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    ::fstat(fd, &info);
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Zeroed on purpose: a length of 0 from offset 0 covers the file to its end however long it
    // is, and the OFD lock calls demand that l_pid be 0.
    struct flock lock {};
    // The lock type follows the open mode, because a read lock needs a descriptor open for reading
    // and a write lock one open for writing.
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
    unsigned char byte = 7;
    if (write) {
        (void)!::pwrite(fd, &byte, 1, 300);
    } else {
        // A write lock conflicts with read and write locks alike, so asking about one finds either
        // kind. The lock just taken on this same descriptor does not count as a conflict.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_GETLK, &probe);
        (void)!::pread(fd, &byte, 1, 300);
    }
    ::close(fd);
}

// The buffer is allocated and zeroed inside the timed work, and the single read() returns 64 KiB
// at most.
void OneRead(const std::string& file) {
    std::vector<char> bytes(64 * 1024);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    (void)!::read(fd, bytes.data(), bytes.size());
    ::close(fd);
}

// Both sides work on the same file at offset 300 and write the same value, 7, so they differ only
// in the code around the system calls. Each side runs 41 x 400 = 16,400 cycles a figure.
void ByteCycles(const TempDir& dir) {
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("cycle.st0"));
    Compare(
        "read cycle (ReadByteAt)", "raw open+fstat+flock+OFD lock+probe+pread+close",
        [&] { ReadByteAt(300, file); }, [&] { RawCycle(file, false); }, 41, 400);
    Compare(
        "write cycle (WriteByteAt)", "raw open+fstat+flock+OFD lock+pwrite+close",
        [&] { WriteByteAt(300, file, 7); }, [&] { RawCycle(file, true); }, 41, 400);
}

void LoadReads(const TempDir& dir) {
    GlyphTable table;
    FillCharTable(table);
    for (const SaveStateKind kind : AllKinds()) {
        const std::string file = SampleParty(kind).writeTo(dir.file(SampleFileName(kind)));
        const std::string name = std::string(LayoutOf(kind).emulator);
        // The same load is set against two anchors: 180 separate locked byte reads, and one plain
        // read of the file. Changing this lambda therefore moves both figures of a kind.
        const auto load = [&] { ReadOneVersion(file, kind, EveryField()); };
        Compare(
            "one load's reads, " + name, "180 raw read cycles", load,
            [&] {
                for (int i = 0; i < 180; ++i) {
                    RawCycle(file, false);
                }
            },
            15, 5);
        Compare(
            "one load's reads, " + name, "one open+read()+close of the file", load,
            [&] { OneRead(file); }, 15, 5);
    }
}

// --- a container state against zlib on the same bytes -----------------------------------------

void Containers(const TempDir& dir) {
    const struct {
        SaveStateKind kind;
        const char* file;
        const char* label;
        std::size_t streamAt; // where the compressed stream begins
        Wrapping wrapping;
    } states[] = {
        {SaveStateKind::Fceux, "fceux-slot.fc2", "FCEUX, compressed", 16, Wrapping::Zlib},
        {SaveStateKind::Mednafen, "mednafen-auto.mca", "Mednafen, gzip", 0, Wrapping::Gzip},
    };
    for (const auto& state : states) {
        const Bytes original = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + state.file);
        const std::string file = dir.file(state.file);
        // The rounds work on a copy in the temporary folder, since the save figure rewrites the
        // file and the test data must stay as it is.
        WriteFileBytes(file, original);
        // A view into original, not a copy: original has to outlive the lambdas that use it, which
        // it does within one turn of the loop.
        const std::span<const std::uint8_t> stream(original.data() + state.streamAt,
                                                   original.size() - state.streamAt);
        // The inflated body, capped at 16 MiB (1 << 24), serves twice: its size sets the output
        // buffer for inflating, and its bytes are the input for deflating.
        const Bytes body = InflateAtMost(stream, 1 << 24, state.wrapping).bytes;
        // 15 is zlib's largest window; adding 16 tells zlib to expect or write a gzip wrapper in
        // place of its own, so the gzip state uses 31.
        const int windowBits = state.wrapping == Wrapping::Gzip ? 15 + 16 : 15;
        const auto inflateBody = [&] {
            z_stream z{};
            inflateInit2(&z, windowBits);
            // The buffer has exactly the body's size, so one inflate call with Z_FINISH can reach
            // the end of the stream without a loop.
            Bytes out(body.size());
            z.next_in = const_cast<Bytef*>(stream.data());
            z.avail_in = static_cast<uInt>(stream.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        };
        const auto deflateBody = [&] {
            z_stream z{};
            deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
            // deflateBound has to follow deflateInit2, as its answer depends on the window and
            // wrapper chosen there. With that much room a single deflate call with Z_FINISH
            // completes the stream.
            Bytes out(deflateBound(&z, body.size()));
            z.next_in = const_cast<Bytef*>(body.data());
            z.avail_in = static_cast<uInt>(body.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            deflateEnd(&z);
        };
        Compare(
            std::string("container load, ") + state.label, "zlib inflating its body",
            [&] { LoadContainer(file, state.kind); }, inflateBody, 21, 20);
        // Holds what the file contains between saves: every save rebuilds from it, passes it along
        // with the replacement, and then takes over the new bytes. Without that last step the next
        // save would start from outdated contents.
        Bytes current = ReadFileBytes(file);
        int value = 0;
        Compare(
            std::string("container save, ") + state.label, "zlib deflating its body",
            [&] {
                Bytes next =
                    RebuiltContainer(current, file, state.kind,
                                     [&](const RamContainer&, std::span<std::uint8_t> ram) {
                                         // The counter makes each save differ from the one before,
                                         // so none rewrites identical contents. The 21 x 5 = 105
                                         // saves of a state store 1 to 105, below the 256 at which
                                         // the cast would wrap.
                                         ram[300] = static_cast<std::uint8_t>(++value);
                                     });
                ReplaceWholeFile(file, current, next);
                current = std::move(next);
            },
            deflateBody, 21, 5);
    }
}

// --- the name check, whole text against quarters of it ---------------------------------------

// Distinct characters without a glyph, each twice: a check reports every one of them once.
std::string UncodableText(int distinct) {
    std::string text;
    // U+0800 is the first code point that takes three bytes in UTF-8 (E0 A0 80), which the fixed
    // three-byte form below relies on. It must also stop before the surrogates at U+D800, so
    // distinct may be at most 53,248; 40,000 ends at U+A43F.
    for (char32_t point = 0x800; distinct > 0; ++point, --distinct) {
        const std::string ch = {static_cast<char>(0xE0 | (point >> 12)),
                                static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (point & 0x3F))};
        text += ch + ch;
    }
    return text;
}

// About 1x when the check is linear in the length of the text, about 4x when it is quadratic.
void TextChecks() {
    GlyphTable table;
    FillCharTable(table);
    // Both sides check the same amount of text, 240,000 bytes. Quadratic work would cost 40,000
    // squared against four times 10,000 squared, 1.6 billion steps to 0.4 billion, hence the
    // factor of 4.
    const std::string whole = UncodableText(40000);
    const std::string quarter = UncodableText(10000);
    Compare(
        "name check, 40,000 uncodable characters", "four checks of 10,000 of them",
        [&] { CheckText(whole, 6, table); },
        [&] {
            for (int i = 0; i < 4; ++i) {
                CheckText(quarter, 6, table);
            }
        },
        11, 3);
}

// --- the window -------------------------------------------------------------------------------

void WindowRound(TfrmVelmora& window, const std::string& file) {
    // The answer to the file dialog is set before the click that needs it, and again in every
    // round. The lambda holds file by reference, so the string must live until the load is done.
    TOpenDialog::setNextResponder([&file](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().value(1));
        dialog.selectFile(QString::fromStdString(file));
        return true;
    });
    window.cmdLoadClick();
    window.cmdSaveClick();
}

void WindowLoadAndSave(const TempDir& dir) {
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("window.st0"));
    TfrmVelmora window;
    window.show();
    // Showing the window and handling its first events happens before the clock starts, so the
    // rounds do not include it.
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int round = 0; round < 31; ++round) {
        const auto start = Clock::now();
        WindowRound(window, file);
        // Still inside the timed span, so that repaints and other events queued by the two clicks
        // are counted.
        QCoreApplication::processEvents();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::vector<double> ratios;
    for (const double t : times) {
        // The anchor is a fixed time rather than a program: a round of 8 ms gives 0.50x, one of 32
        // ms gives 2.00x.
        ratios.push_back(t / 0.016);
    }
    PrintLine("Load + Save + reload, window (offscreen)", "16 ms", Summary(ratios),
              Milli(Median(times)));
    // Looked at once after all rounds: a failed round stays in the figures above, and this line is
    // the only sign of it.
    if (!MessageBox::takeShown().isEmpty()) {
        std::printf("  (the window reported a failure during the rounds)\n");
    }
}

// --- start-up and peak memory of whole programs -----------------------------------------------

struct StartRun {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// CLOCK_MONOTONIC is shared by all processes of the machine, so the moment a child prints can be
// subtracted from one taken here. Both sides must keep to this clock and to nanoseconds.
long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program and reads the time of its first frame and its peak memory until then from
// its output (20 s at most, then it is killed).
StartRun Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) {
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, the read end is closed, and
    // standard error goes to /dev/null, so toolkit warnings stay out of the table.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // The child gets these variables and nothing else: the offscreen platform this process sets
    // for itself does not leak into an Xvfb run. Both arrays only borrow the strings' memory and
    // must end with a null pointer.
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Taken right before the spawn, so that creating the process and loading its libraries count
    // as start-up.
    const long long started = MonotonicNanoseconds();
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    StartRun run;
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    std::string printed;
    pollfd waiting{out[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The line may arrive in pieces, so chunks are gathered until a newline shows. The 100 ms poll
    // lets the deadline be checked while the child is silent.
    while (Clock::now() < deadline && printed.find('\n') == std::string::npos) {
        if (::poll(&waiting, 1, 100) == 1) {
            char chunk[64];
            const ssize_t got = ::read(out[0], chunk, sizeof chunk);
            // Zero means the child ended without a full line. That end is seen only because this
            // process closed its own copy of the write end after the spawn.
            if (got <= 0) {
                break;
            }
            printed.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(out[0]);
    if (printed.find('\n') == std::string::npos) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    const auto endBy = Clock::now() + std::chrono::seconds(10);
    // Reaps the child in every case, so no zombie remains. It has 10 s to end after its line,
    // looked at every 2 ms; past that it is killed and waited for without a limit.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() >= endBy) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        ::usleep(2000);
    }
    if (printed.find('\n') != std::string::npos) {
        long long frame = 0;
        long peak = 0;
        std::sscanf(printed.c_str(), "%lld %ld", &frame, &peak);
        // A frame stamped 150,000,000 ns after the start gives 0.15 s.
        run.seconds = static_cast<double>(frame - started) / 1e9;
        run.peakKiB = peak;
        run.ok = true;
    }
    return run;
}

void StartUp(const std::string& platform, const std::vector<std::string>& environment) {
    const std::string editor = BENCH_EDITOR_START;
    const std::string anchor = BENCH_ANCHOR_WINDOW;
    std::vector<double> bareTime, labelTime, bareMemory, labelMemory, times, peaks;
    for (int round = 0; round < 15; ++round) {
        const StartRun bare = Start(anchor, {}, environment);
        const StartRun project = Start(editor, {}, environment);
        const StartRun label = Start(anchor, {"--label"}, environment);
        // One failed start drops all figures of this platform, since the ratios need all three
        // programs of a round.
        if (!bare.ok || !project.ok || !label.ok) {
            std::printf("start-up, %s: a program did not show its first frame\n", platform.c_str());
            return;
        }
        bareTime.push_back(project.seconds / bare.seconds);
        labelTime.push_back(project.seconds / label.seconds);
        bareMemory.push_back(double(project.peakKiB) / double(bare.peakKiB));
        labelMemory.push_back(double(project.peakKiB) / double(label.peakKiB));
        times.push_back(project.seconds);
        peaks.push_back(double(project.peakKiB));
    }
    char peak[64];
    // The children report KiB, so 51,200 prints as 50.0 MiB.
    std::snprintf(peak, sizeof peak, "%.1f MiB", Median(peaks) / 1024);
    PrintLine("start-up to first frame, " + platform, "bare 541x427 QWidget", Summary(bareTime),
              Milli(Median(times)));
    PrintLine("start-up to first frame, " + platform, "the same with one QLabel",
              Summary(labelTime), Milli(Median(times)));
    PrintLine("peak RSS, " + platform, "bare 541x427 QWidget", Summary(bareMemory), peak);
    PrintLine("peak RSS, " + platform, "the same with one QLabel", Summary(labelMemory), peak);
}

// XDG_RUNTIME_DIR names the folder that main creates before any child starts. HOME is passed on
// only if set, and DISPLAY only if a display is given.
std::vector<std::string> Environment(const std::string& platform, const std::string& display) {
    std::vector<std::string> environment{"QT_QPA_PLATFORM=" + platform, "PATH=/usr/bin:/bin",
                                         "XDG_RUNTIME_DIR=/tmp/bench-runtime"};
    if (const char* home = std::getenv("HOME")) {
        environment.push_back(std::string("HOME=") + home);
    }
    if (!display.empty()) {
        environment.push_back("DISPLAY=" + display);
    }
    return environment;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before QApplication is constructed, which picks the platform then. The folder made
    // next may be left from an earlier run; that failure is ignored.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::mkdir("/tmp/bench-runtime", 0700);
    QApplication application(argc, argv);
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));
    MessageBox::setAnswering(true);
    const TempDir dir;

    const bool startUpOnly = argc > 1 && std::strcmp(argv[1], "start-up") == 0;

    std::printf("%-44s | %-48s | %-30s | %s\n", "figure", "anchor", "ratio", "project (median)");
    if (!startUpOnly) {
        ByteCycles(dir);
        LoadReads(dir);
        Containers(dir);
        TextChecks();
        WindowLoadAndSave(dir);
    }
    StartUp("offscreen", Environment("offscreen", ""));
    {
        // The braces bound the display object's life, so the start-up runs that use it belong
        // inside them. Without an X server only these figures are missing, and the exit status
        // stays 0.
        const VirtualDisplay display(dir.file("xvfb.log"));
        if (display.display().empty()) {
            std::printf("start-up, Xvfb: no X server came up\n");
        } else {
            StartUp("Xvfb", Environment("xcb", display.display()));
        }
    }
    return 0;
}
