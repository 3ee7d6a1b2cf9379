// A save of the open state (what vazode set, the window's Save and the quick actions all do)
// against an emulator that saves the same file again and again: whatever the timing, the
// emulator's newest save is never lost to an edit of an older one, an edit lands only on the
// state it was made on, and a save never reports a success that the file does not hold.

#include "fixtures/OtherProgram.h"
#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/FieldAccess.h"
#include "layout/OpenSaveState.h"
#include "layout/Party.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

// How the other program saves: a new file renamed over the state, as emulators do, the same file
// rewritten in place under flock, as a careful one does, or in place without any lock.
enum class Saving { RenameOver, InPlaceUnderFlock, InPlaceWithoutLock };

struct RaceCase {
    const char* name;
    SaveStateKind kind;
    std::string start; // a test data file to start from; empty: the kind's sample party
    Saving saving;
};

void PrintTo(const RaceCase& race, std::ostream* out) {
    *out << race.name;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers every round costs several times more; fewer of them still meet the races.
constexpr int Rounds = 40;
constexpr int Marks = 100;               // saves of the writer, each of its own Money
constexpr unsigned LongestPause = 50000; // between two saves of the writer, in microseconds
#else
constexpr int Rounds = 300;
constexpr int Marks = 300;
constexpr unsigned LongestPause = 6000;
#endif
const ShownEdit Edit{2, Field::Str, "99"}; // what the save stores; the writer never stores it
constexpr int FirstMoney = 100000;

// What a state holds where the editor looks: the file itself for a kind changed in place, the
// cartridge RAM inside a container (whose rebuilt bytes differ from the emulator's own).
Bytes ContentsOf(const Bytes& file, SaveStateKind kind) {
    if (!RebuiltWhole(kind)) {
        return file;
    }
    const auto state = TakeApart(file, "state", kind);
    return Bytes(state->ram().begin(), state->ram().end());
}

struct Marked {
    Bytes file;               // as the writer saves it
    Bytes contents, withEdit; // what the state holds, without and with set's edit
};

std::vector<Marked> MarkedStates(const Bytes& start, SaveStateKind kind) {
    std::vector<Marked> marks;
    for (int k = 0; k < Marks; ++k) {
        const FieldWrite money{1, Field::Money, FirstMoney + k, {}};
        const FieldWrite edit{2, Field::Str, 99, {}};
        Marked marked;
        marked.file = WithWrites(start, "state", kind, {&money, 1});
        marked.contents = ContentsOf(marked.file, kind);
        const FieldWrite both[] = {money, edit};
        marked.withEdit = ContentsOf(WithWrites(start, "state", kind, both), kind);
        marks.push_back(std::move(marked));
    }
    return marks;
}

// What the writer finds before each save: its own last save, with set's edit or without.
enum class Found { Mine, MineEdited, Other };

Found Classify(const Bytes& file, SaveStateKind kind, const Marked& last) {
    try {
        const Bytes contents = ContentsOf(file, kind);
        if (contents == last.contents) {
            return Found::Mine;
        }
        return contents == last.withEdit ? Found::MineEdited : Found::Other;
    } catch (const std::exception&) {
        return Found::Other; // not a whole state
    }
}

Bytes ReadAllOf(int fd) {
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        at += got;
    }
}

void WriteAllTo(int fd, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
    (void)!::ftruncate(fd, static_cast<off_t>(bytes.size()));
}

// The emulator: saves mark after mark until told to stop, and checks before each save that the
// file still holds its last one, with the editor's edit or without. It reports the first of its
// saves on which it found the edit, and whether the file holds the edit at the end; its exit
// status is 0, or 2 when a save of its was lost or the file was not whole.
class Writer {
public:
    Writer(const RaceCase& race, const std::string& file, const std::vector<Marked>& marks,
           const std::string& report, const std::string& saverEnded, unsigned seed)
        : race_(race), file_(file), marks_(marks), report_(report), saverEnded_(saverEnded),
          seed_(seed) {
        if (::pipe(stop_) != 0) {
            throw std::runtime_error("pipe");
        }
        process_ = std::make_unique<ChildProcess>([this](const auto& ready) { run(ready); });
        ::close(stop_[0]);
    }
    ~Writer() {
        if (stop_[1] >= 0) {
            ::close(stop_[1]);
        }
    }

    std::optional<int> stop() {
        ::close(stop_[1]);
        stop_[1] = -1;
        return process_->waitForExit(std::chrono::seconds(30));
    }

private:
    bool stopped() const {
        pollfd told{stop_[0], POLLIN, 0};
        return ::poll(&told, 1, 0) == 1;
    }

    // A look can meet the editor between writing a file or a byte and putting it back (a program
    // that takes no lock can always see that moment, and on a busy machine the editor may wait
    // for a core right there): while the editor still runs, only a look at this save counts;
    // once it has ended, what the file holds.
    Found look(const Marked& last) const {
        Found found = Classify(ReadFileBytes(file_), race_.kind, last);
        while (found != Found::Mine && ::access(saverEnded_.c_str(), F_OK) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            found = Classify(ReadFileBytes(file_), race_.kind, last);
        }
        return found;
    }

    void saveByRename(const Bytes& bytes) const {
        const std::string temporary = file_ + ".writing";
        WriteFileBytes(temporary, bytes);
        ::rename(temporary.c_str(), file_.c_str());
    }

    // Locks, checks what it holds and rewrites it, all under one flock of the file still named.
    Found saveInPlace(const Marked& last, const Bytes& bytes) const {
        if (race_.saving == Saving::InPlaceWithoutLock) {
            const Found found = look(last);
            const UniqueHandle fd(::open(file_.c_str(), O_RDWR | O_CLOEXEC));
            WriteAllTo(fd.fd, bytes);
            return found;
        }
        for (;;) {
            const UniqueHandle fd(::open(file_.c_str(), O_RDWR | O_CLOEXEC));
            if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX) != 0) {
                return Found::Other;
            }
            struct stat held {
            }, named{};
            if (::fstat(fd.fd, &held) != 0 || ::stat(file_.c_str(), &named) != 0 ||
                held.st_ino != named.st_ino) {
                continue; // replaced while this waited for the lock
            }
            const Found found = Classify(ReadAllOf(fd.fd), race_.kind, last);
            if (found != Found::Other) {
                WriteAllTo(fd.fd, bytes);
            }
            return found;
        }
    }

    void run(const std::function<void()>& ready) {
        ::close(stop_[1]); // so that the parent's close is the writer's signal
        std::mt19937 random(seed_);
        std::ostringstream faults;
        int last = 0;
        int editedAt = -1;
        for (int next = 1; next < Marks && !stopped(); ++next) {
            const Marked& previous = marks_[static_cast<std::size_t>(last)];
            const Bytes& bytes = marks_[static_cast<std::size_t>(next)].file;
            Found found = Found::Mine;
            if (race_.saving == Saving::RenameOver) {
                found = look(previous);
                saveByRename(bytes);
            } else {
                found = saveInPlace(previous, bytes);
            }
            if (found == Found::Other) {
                faults << "before save " << next << " the file no longer held save " << last
                       << "\n";
                break;
            }
            if (found == Found::MineEdited && editedAt < 0) {
                editedAt = last;
            }
            if (next == 1) {
                ready();
            }
            last = next;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % LongestPause));
        }
        const Found atEnd = look(marks_[static_cast<std::size_t>(last)]);
        if (atEnd == Found::Other) {
            faults << "at the end the file no longer held save " << last << "\n";
        }
        if (atEnd == Found::MineEdited && editedAt < 0) {
            editedAt = last;
        }
        std::ostringstream said;
        said << editedAt << ' ' << (atEnd == Found::MineEdited) << '\n' << faults.str();
        const std::string text = said.str();
        WriteFileBytes(report_, Bytes(text.begin(), text.end()));
        ::_exit(faults.str().empty() ? 0 : 2);
    }

    struct UniqueHandle {
        explicit UniqueHandle(int opened) : fd(opened) {}
        ~UniqueHandle() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        int fd;
    };

    const RaceCase& race_;
    std::string file_;
    const std::vector<Marked>& marks_;
    std::string report_;
    std::string saverEnded_; // made once the editor's process has ended
    unsigned seed_;
    int stop_[2] = {-1, -1};
    std::unique_ptr<ChildProcess> process_;
};

std::string ToText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// How a save ended, as the faces report it.
enum class Saved { Done, ChangedSinceLoaded, WrittenOver, Busy, OtherFailure, DidNotEnd };

struct SaveOutcome {
    Saved saved = Saved::DidNotEnd;
    int loaded = -1; // the writer's save the state was opened from
    std::string said;
};

// Opens the state and saves the edit, as vazode set does, in a process of its own.
SaveOutcome SaveInAChild(const std::string& file, SaveStateKind kind, const std::string& report) {
    const std::optional<int> status = RunBounded(
        [&] {
            Saved saved = Saved::OtherFailure;
            std::string said;
            int loaded = -1;
            try {
                OpenSaveState state = OpenSaveState::OpenFile(file, kind);
                loaded = state.party().party.at(Field::Money) - FirstMoney;
                state.commit(std::get<PreparedChange>(state.prepare({&Edit, 1})));
                saved = Saved::Done;
            } catch (const EWrittenOverError& failure) {
                saved = Saved::WrittenOver;
                said = failure.what();
            } catch (const EFileChangedError& failure) {
                saved = Saved::ChangedSinceLoaded;
                said = failure.what();
            } catch (const EFileBusyError& failure) {
                saved = Saved::Busy;
                said = failure.what();
            } catch (const EVelmoraError& failure) {
                said = failure.what();
            }
            const std::string text = std::to_string(loaded) + "\n" + said;
            WriteFileBytes(report, Bytes(text.begin(), text.end()));
            return static_cast<int>(saved);
        },
        std::chrono::seconds(30));
    SaveOutcome outcome;
    if (status) {
        outcome.saved = static_cast<Saved>(*status);
        std::istringstream said(ToText(ReadFileBytes(report)));
        said >> outcome.loaded;
        said.ignore();
        std::getline(said, outcome.said);
    }
    return outcome;
}

const char* NameOf(Saved saved) {
    switch (saved) {
    case Saved::Done:
        return "saved";
    case Saved::ChangedSinceLoaded:
        return "refused, changed since loaded";
    case Saved::WrittenOver:
        return "refused, written over while saving";
    case Saved::Busy:
        return "refused, busy";
    case Saved::OtherFailure:
        return "another failure";
    case Saved::DidNotEnd:
        break;
    }
    return "did not end";
}

class ConcurrentSave : public ::testing::TestWithParam<RaceCase> {};

// Every round: the writer saves continuously while the editor opens the state and saves an edit.
// Every save of the writer stays whole; the edit appears only on the save it was made on; and a
// save that was refused before its first byte leaves no trace of it.
TEST_P(ConcurrentSave, NeverWinsSilentlyOverTheOtherProgramsSave) {
    const RaceCase& race = GetParam();
    const Bytes start = race.start.empty()
                            ? SampleParty(race.kind).bytes()
                            : ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + race.start);
    const std::vector<Marked> marks = MarkedStates(start, race.kind);
    const TempDir dir;
    const std::string file = dir.file("party" + ExtensionOf(race.kind));
    std::map<std::string, int> outcomes;
    for (int round = 0; round < Rounds; ++round) {
        WriteFileBytes(file, marks[0].file);
        const std::string writerReport = dir.file("writer.txt");
        const std::string saverEnded = dir.file("saver-ended");
        ::unlink(saverEnded.c_str());
        Writer writer(race, file, marks, writerReport, saverEnded, static_cast<unsigned>(round));
        const SaveOutcome save = SaveInAChild(file, race.kind, dir.file("saver.txt"));
        WriteFileBytes(saverEnded, {});
        const std::optional<int> writerStatus = writer.stop();
        ASSERT_TRUE(writerStatus.has_value()) << "round " << round << ": the writer did not end";
        std::istringstream said(ToText(ReadFileBytes(writerReport)));
        int editedAt = -1;
        bool editedAtEnd = false;
        said >> editedAt >> editedAtEnd;
        const std::string trace = "round " + std::to_string(round) + ", the save " +
                                  NameOf(save.saved) + " (" + save.said + ") on save " +
                                  std::to_string(save.loaded) + ": ";
        ASSERT_EQ(*writerStatus, 0) << trace << said.rdbuf();
        ASSERT_NE(save.saved, Saved::OtherFailure) << trace;
        ASSERT_NE(save.saved, Saved::DidNotEnd) << trace;
        if (editedAt >= 0) {
            ASSERT_EQ(editedAt, save.loaded) << trace << "the edit landed on save " << editedAt;
        }
        if (save.saved == Saved::ChangedSinceLoaded || save.saved == Saved::Busy) {
            ASSERT_LT(editedAt, 0) << trace << "a refused save left its edit";
        }
        if (save.saved != Saved::Done) {
            ASSERT_FALSE(editedAtEnd) << trace << "a failed save left its edit in the file";
        }
        ++outcomes[save.saved == Saved::Done && !editedAtEnd ? "saved, then saved over"
                                                             : NameOf(save.saved)];
    }
    std::ostringstream counts;
    for (const auto& [outcome, count] : outcomes) {
        counts << outcome << ": " << count << "; ";
    }
    RecordProperty("outcomes", counts.str());
    std::cout << race.name << ": " << counts.str() << "\n";
}

const RaceCase Races[] = {
    {"nesticle_renamed_over", SaveStateKind::NESticle, "", Saving::RenameOver},
    {"nesticle_in_place_under_flock", SaveStateKind::NESticle, "", Saving::InPlaceUnderFlock},
    {"nesticle_in_place_without_a_lock", SaveStateKind::NESticle, "", Saving::InPlaceWithoutLock},
    {"nesten_renamed_over", SaveStateKind::NESten, "", Saving::RenameOver},
    {"rocknes_renamed_over", SaveStateKind::Rocknes, "", Saving::RenameOver},
    {"fceux_raw_renamed_over", SaveStateKind::Fceux, "fceux-lua.fc0", Saving::RenameOver},
    {"fceux_raw_in_place_under_flock", SaveStateKind::Fceux, "fceux-lua.fc0",
     Saving::InPlaceUnderFlock},
    {"fceux_compressed_renamed_over", SaveStateKind::Fceux, "fceux-slot.fc2", Saving::RenameOver},
    {"fceux_compressed_in_place_under_flock", SaveStateKind::Fceux, "fceux-slot.fc2",
     Saving::InPlaceUnderFlock},
    {"mednafen_renamed_over", SaveStateKind::Mednafen, "mednafen-auto.mca", Saving::RenameOver},
    {"retroarch_rzip_renamed_over", SaveStateKind::RetroArch, "retroarch-rzip.state",
     Saving::RenameOver},
    {"nestopia_renamed_over", SaveStateKind::Nestopia, "nestopia-from-retroarch.nst",
     Saving::RenameOver},
};

INSTANTIATE_TEST_SUITE_P(OpenState, ConcurrentSave, ::testing::ValuesIn(Races),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
