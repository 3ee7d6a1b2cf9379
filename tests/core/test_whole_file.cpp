// A container state is replaced whole; the file the player saved must be the same file
// afterwards, to every name and every owner it has, and never half written.

#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "savestate/Functions.h"
#include "savestate/WholeFile.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The standard fixes what mt19937 yields for a seed, so a seed gives the same bytes in every run
// and a failure can be repeated. Tests take different seeds for the old and the new state.
Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Every name in a folder, hidden ones included: a temporary left behind shows here.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no set order, so lists taken before and after a save can be
    // compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> AttributesOf(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::vector<char> list(4096);
    const ssize_t size = ::listxattr(path.c_str(), list.data(), list.size());
    // The kernel returns the names one after another, each closed by a NUL, so at moves by the
    // name's length plus one: user.emulator takes 14 bytes. A failed listing gives -1, which ends
    // the loop at once and leaves the map empty.
    for (ssize_t at = 0; at < size;) {
        const std::string name(&list[static_cast<std::size_t>(at)]);
        std::vector<char> value(4096);
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = std::string(value.data(), static_cast<std::size_t>(length));
        at += static_cast<ssize_t>(name.size()) + 1;
    }
    return attributes;
}

// A POSIX access ACL as the kernel stores it in its attribute: owner rw, user nobody r, group r,
// mask r, others nothing.
std::string AccessAcl() {
    // Eight bytes an entry: tag and permissions in two bytes each, then a four-byte ID.
    const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &tag, 2);
        std::memcpy(bytes.data() + 2, &perm, 2);
        std::memcpy(bytes.data() + 4, &id, 4);
        return bytes;
    };
    constexpr std::uint32_t Version = 2, Undefined = 0xFFFFFFFF;
    std::string acl(4, '\0');
    std::memcpy(acl.data(), &Version, 4);
    // Permissions are the usual octal digits, 6 for read and write, 4 for read. Only the named
    // user carries a real ID; the others take the undefined one. With the four-byte version in
    // front, the five entries make 44 bytes.
    return acl + entry(0x01, 6, Undefined) + entry(0x02, 4, 65534) + entry(0x04, 4, Undefined) +
           entry(0x10, 4, Undefined) + entry(0x20, 0, Undefined);
}

// One way a state file can be reached or owned, and what a save must keep of it.
struct FileShape {
    const char* name;
    // Makes the state in the folder with the bytes; returns the name the player saves by.
    std::function<std::string(const TempDir& dir, const Bytes& bytes)> make;
    bool needsRoot = false;
};

void PrintTo(const FileShape& shape, std::ostream* out) {
    *out << shape.name;
}

std::string Plain(const TempDir& dir, const Bytes& bytes, const std::string& name = "party.fc0") {
    const std::string path = dir.file(name);
    WriteFileBytes(path, bytes);
    return path;
}

const FileShape Shapes[] = {
    {"plain_with_every_mode_bit",
     [](const TempDir& dir, const Bytes& bytes) {
         // 02741 gives owner, group and others different bits and adds set-group-ID, so a dropped
         // or swapped part shows when st_mode is compared.
         const std::string path = Plain(dir, bytes);
         ::chmod(path.c_str(), 02741);
         return path;
     }},
    {"through_a_symbolic_link_into_another_folder",
     [](const TempDir& dir, const Bytes& bytes) {
         fs::create_directory(dir.path() / "emulator");
         fs::create_directory(dir.path() / "links");
         Plain(dir, bytes, "emulator/party.fc0");
         // The target is relative to the link's own folder, so a save must resolve it from links,
         // not from the working folder. The link itself has to survive.
         fs::create_symlink("../emulator/party.fc0", dir.path() / "links" / "party.fc0");
         return dir.file("links/party.fc0");
     }},
    {"with_a_second_name",
     [](const TempDir& dir, const Bytes& bytes) {
         const std::string path = Plain(dir, bytes);
         // Both names share one inode. Renaming a new file over one of them would leave the other
         // with the old state, so the test wants the inode kept for this shape.
         fs::create_hard_link(path, dir.file("backup.fc0"));
         return path;
     }},
    {"owned_by_another_user",
     [](const TempDir& dir, const Bytes& bytes) {
         const std::string path = Plain(dir, bytes);
         EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         ::chmod(path.c_str(), 0640);
         return path;
     },
     true},
    {"with_extended_attributes_and_an_acl",
     [](const TempDir& dir, const Bytes& bytes) {
         const std::string path = Plain(dir, bytes);
         const std::string acl = AccessAcl();
         EXPECT_EQ(::setxattr(path.c_str(), "user.emulator", "fceux", 5, 0), 0);
         // The entry for the named user has no place in the mode bits, so copying the mode alone
         // would lose it.
         EXPECT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                   0);
         return path;
     }},
    {"with_a_name_of_250_bytes",
     [](const TempDir& dir, const Bytes& bytes) {
         // 246 letters and the four characters of .fc0 make 250 bytes. Common Linux file systems
         // allow 255, so a temporary named by adding more than five bytes to this name could not
         // be created.
         return Plain(dir, bytes, std::string(246, 'p') + ".fc0");
     }},
};

class SavedShape : public ::testing::TestWithParam<FileShape> {};

TEST_P(SavedShape, EveryNameSeesTheNewStateAndTheFileKeepsWhatItIs) {
    if (GetParam().needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const TempDir dir;
    const Bytes old = Random(30000, 1), next = Random(31000, 2);
    const std::string name = GetParam().make(dir, old);
    // Ownership, mode and attributes are taken from the file at the end of a link, not from the
    // path the player saves by.
    const std::string real = fs::canonical(name).string();
    const struct stat before = StatOf(real);
    const auto attributes = AttributesOf(real);
    std::vector<std::pair<fs::path, std::vector<std::string>>> folders;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (entry.is_directory()) {
            folders.emplace_back(entry.path(), NamesIn(entry.path()));
        }
    }
    // recursive_directory_iterator leaves out the folder it starts from, so that one is added by
    // hand. A temporary could be left beside the link, beside its target or at the top.
    folders.emplace_back(dir.path(), NamesIn(dir.path()));

    ReplaceWholeFile(name, old, next);

    EXPECT_TRUE(SameBytes(next, ReadFileBytes(name)));
    const struct stat after = StatOf(real);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(AttributesOf(real), attributes);
    for (const auto& [folder, names] : folders) {
        EXPECT_EQ(NamesIn(folder), names) << "in " << folder;
    }
    if (fs::exists(dir.path() / "links")) {
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(fs::read_symlink(name), "../emulator/party.fc0");
    }
    if (fs::exists(dir.file("backup.fc0"))) {
        EXPECT_TRUE(SameBytes(next, ReadFileBytes(dir.file("backup.fc0"))));
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

INSTANTIATE_TEST_SUITE_P(WholeFile, SavedShape, ::testing::ValuesIn(Shapes),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder the unprivileged user may enter; what it holds is set up by root.
void OpenToEveryone(const TempDir& dir) {
    fs::permissions(dir.path(), fs::perms::all);
}

TEST(WholeFile, AFileWhoseOwnerANewFileCannotHaveIsRewrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a file of root's that another user may write";
    }
    const TempDir dir;
    OpenToEveryone(dir);
    const Bytes old = Random(20000, 3), next = Random(20500, 4);
    const std::string path = Plain(dir, old);
    // Root owns the file and the group may write it. The unprivileged user gets in by the group
    // but cannot give a new file to root, so replacing it would change the owner.
    ASSERT_EQ(::chown(path.c_str(), 0, 65534), 0);
    ::chmod(path.c_str(), 0660);
    const struct stat before = StatOf(path);

    EXPECT_TRUE(AsUnprivilegedUser([&] {
        ReplaceWholeFile(path, old, next);
        return true;
    }));

    const struct stat after = StatOf(path);
    EXPECT_TRUE(SameBytes(next, ReadFileBytes(path)));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"party.fc0"});
}

TEST(WholeFile, AFolderThatCannotBeWrittenKeepsItsFileWrittenInPlace) {
    const TempDir dir;
    OpenToEveryone(dir);
    fs::create_directory(dir.path() / "states");
    const std::string path = dir.file("states/party.fc0");
    // The new state is 1000 bytes shorter, so writing it over the old one must also cut off the
    // tail.
    const Bytes old = Random(20000, 5), next = Random(19000, 6);
    WriteFileBytes(path, old);
    // As root the test has to hand file and folder over, or the unprivileged user could not write
    // the file. The folder loses its write bits last, after the file has been made in it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((dir.path() / "states").c_str(), 65534, 65534), 0);
    }
    ::chmod((dir.path() / "states").c_str(), 0555);
    // Other programs may keep files here too, so what is there beforehand is noted and, after the
    // save, a new name counts as a leftover if it starts with .vz.
    const auto temporaries = NamesIn(fs::temp_directory_path());

    EXPECT_TRUE(AsUnprivilegedUser([&] {
        ReplaceWholeFile(path, old, next);
        return true;
    }));

    EXPECT_TRUE(SameBytes(next, ReadFileBytes(path)));
    EXPECT_EQ(NamesIn(dir.path() / "states"), std::vector<std::string>{"party.fc0"});
    const auto left = NamesIn(fs::temp_directory_path());
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [&](const std::string& name) {
        return !name.starts_with(".vz") ||
               std::find(temporaries.begin(), temporaries.end(), name) != temporaries.end();
    })) << "a temporary is left in the system's temporary folder";
}

// A folder and a state of the unprivileged user's own, set up by root where the tests run as root.
std::string OwnState(const TempDir& dir, const Bytes& bytes, mode_t mode) {
    OpenToEveryone(dir);
    const std::string folder = dir.file("states");
    fs::create_directory(folder);
    const std::string path = folder + "/party.fc0";
    WriteFileBytes(path, bytes);
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(folder.c_str(), UnprivilegedId, UnprivilegedId), 0);
        EXPECT_EQ(::chown(path.c_str(), UnprivilegedId, UnprivilegedId), 0);
    }
    // Set last, since both the write and the change of owner above can clear set-ID bits.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// The kernel clears the set-user-ID and set-group-ID bits of a file that a process without the
// privilege writes: a save by the file's owner gives them back, whichever way it writes.
TEST(WholeFile, TheOwnersSaveKeepsTheSetIdBits) {
    struct Case {
        const char* name;
        mode_t mode;
        bool secondName; // the file itself is rewritten, not replaced
        bool byteChange; // a state of 2001, changed byte by byte
    };
    const Case cases[] = {
        {"set-user-ID, replaced", 06755, false, false},
        {"set-group-ID, replaced", 02775, false, false},
        {"set-user-ID, rewritten", 04755, true, false},
        {"set-group-ID, rewritten", 02775, true, false},
        {"set-user-ID and set-group-ID, changed in place", 06775, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const Bytes old = Random(20000, 12), next = Random(20000, 13);
        const std::string path = OwnState(dir, old, c.mode);
        if (c.secondName) {
            fs::create_hard_link(path, dir.file("states/backup.fc0"));
        }
        // XOR with 0xFF flips all eight bits, so the new value differs from the old one whatever
        // that was: 0x3C becomes 0xC3.
        const ByteChange change{100, static_cast<std::uint8_t>(old[100] ^ 0xFF)};
        EXPECT_TRUE(AsUnprivilegedUser([&] {
            if (c.byteChange) {
                ChangeInPlace(path, old, {}, {&change, 1});
            } else {
                ReplaceWholeFile(path, old, next);
            }
            return true;
        }));
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
        // Keeping the mode would be easy for a save that did nothing, so one byte is read back to
        // show that the new content arrived.
        EXPECT_EQ(ReadFileBytes(path)[100], c.byteChange ? change.value : next[100]);
    }
}

// A save killed while its temporary lay in the system's temporary folder (its own folder could
// not be written) leaves it there; the next save of the file removes it, also when that save
// can write beside the file.
TEST(WholeFile, ATemporaryLeftInTheSystemsFolderGoesWithTheNextSave) {
    const TempDir dir;
    // Three MiB make the write take long enough for the parent to see the temporary and kill the
    // child in the middle.
    const Bytes old = Random(3 << 20, 14), next = Random(3 << 20, 15);
    const std::string path = OwnState(dir, old, 0644);
    // A private TMPDIR, so that a file found there belongs to this test. It must be open to
    // everyone for the unprivileged child to write in it.
    const std::string temporaries = dir.file("tmp");
    fs::create_directory(temporaries);
    fs::permissions(temporaries, fs::perms::all);
    ::setenv("TMPDIR", temporaries.c_str(), 1);
    ::chmod(dir.file("states").c_str(), 0555);
    bool left = false;
    // Catching the child in time is a race, so up to 20 saves are tried until one leaves its
    // temporary behind.
    for (int attempt = 0; attempt < 20 && !left; ++attempt) {
        ChildProcess saver([&](const std::function<void()>& ready) {
            ready();
            if (BecomeUnprivilegedUser()) {
                ReplaceWholeFile(path, old, next);
            }
            ::_exit(0);
        });
        while (!left && !saver.waitForExit(std::chrono::milliseconds(0))) {
            left = !NamesIn(temporaries).empty();
        }
        ::kill(saver.pid(), SIGKILL);
        saver.waitForExit(std::chrono::seconds(10));
        // Looked up again once the child is gone, since it may have removed the temporary between
        // the sighting and the kill.
        left = !NamesIn(temporaries).empty();
        // A kill during the rewrite in place can leave the file part old and part new, so the old
        // state is put back before the next attempt.
        WriteFileBytes(path, old);
    }
    ASSERT_TRUE(left) << "no save was killed while its temporary lay in the system's folder";
    ::chmod(dir.file("states").c_str(), 0755);

    EXPECT_TRUE(AsUnprivilegedUser([&] {
        ReplaceWholeFile(path, ReadFileBytes(path), next);
        return true;
    }));
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(SameBytes(next, ReadFileBytes(path)));
    EXPECT_EQ(NamesIn(temporaries), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(dir.file("states")), std::vector<std::string>{"party.fc0"});
}

TEST(WholeFile, FailuresNameThePlayersFileAndTheSystemsReason) {
    const TempDir dir;
    const std::string missing = dir.file("gone.fc0");
    try {
        ReplaceWholeFile(missing, {}, {1});
        ADD_FAILURE() << "a missing file was replaced";
    } catch (const EFOpenError& failure) {
        EXPECT_STREQ(failure.what(), ("Cannot open file " + missing + ": no such file").c_str());
    }
    // A refused save must not create the file it was asked to replace.
    EXPECT_FALSE(fs::exists(missing));
    try {
        ReplaceWholeFile(dir.path().string(), {}, {1});
        ADD_FAILURE() << "a folder was replaced";
    } catch (const EFOpenError& failure) {
        EXPECT_STREQ(failure.what(),
                     ("Cannot open file " + dir.path().string() + ": it is a folder").c_str());
    }
}

// Runs body in a child process with a mount namespace of its own, with a small tmpfs mounted on
// folder; the child's exit status (0 for success), or none where no tmpfs can be mounted.
std::optional<int> OnASmallDisk(const std::string& folder, const char* size,
                                const std::function<bool()>& body) {
    return RunBounded(
        [&] {
            // The order matters: a namespace of its own first, then its mounts made private all
            // the way down, so that the small disk does not spread to the rest of the system. 77
            // lies apart from body's 0 and 1 and tells the caller that no disk could be mounted.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) != 0) {
                return 77;
            }
            return body() ? 0 : 1;
        },
        std::chrono::seconds(60));
}

TEST(WholeFile, AFullDiskRefusesNamingTheFileAndLeavesItAndNoTemporary) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can mount a small disk";
    }
    struct Case {
        const char* name;
        const char* size;
        std::size_t old, next;
        bool secondName; // written in place: the room is taken before any byte changes
    };
    // 64k is 65536 bytes: the old 40000 fit, but not with 40000 more beside them. 128k is 131072
    // bytes: the old 40000 and a temporary of 80000 fit, but not once the file itself grows to
    // 80000 as well.
    for (const Case& c : {Case{"replaced by a new file", "size=64k", 40000, 40000, false},
                          Case{"written in place", "size=128k", 40000, 80000, true}}) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string folder = dir.file("disk");
        fs::create_directory(folder);
        // The body runs in a child process, where a failed EXPECT would not reach this test, so
        // its findings are folded into one bool and come back as the exit status.
        const std::optional<int> status = OnASmallDisk(folder, c.size, [&] {
            const std::string path = folder + "/party.fc0";
            const Bytes old = Random(c.old, 7), next = Random(c.next, 8);
            WriteFileBytes(path, old);
            if (c.secondName) {
                fs::create_hard_link(path, folder + "/backup.fc0");
            }
            const auto names = NamesIn(folder);
            try {
                ReplaceWholeFile(path, old, next);
                return false;
            } catch (const EWriteError& failure) {
                return std::string(failure.what()) ==
                           "Cannot save file " + path + ": no space left on the disk" &&
                       ReadFileBytes(path) == old && NamesIn(folder) == names;
            }
        });
        if (status == 77) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
        EXPECT_EQ(status, 0);
    }
}

// A save killed at any moment leaves the old state or the new one whole: in the file, or, while
// the file itself is rewritten, in the flushed temporary. The next save removes what it left.
TEST(WholeFile, ASaveKilledAtAnyMomentLeavesAWholeStateAndTheNextSaveTidiesUp) {
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "written in place" : "replaced by a new file");
        const TempDir dir;
        const std::string path = dir.file("party.fc0");
        // The rounds go back and forth between these two, so a save has different content to
        // write; first says which of them the file holds at the start of a round.
        const std::array<Bytes, 2> states{Random(3 << 20, 9), Random(3 << 20, 10)};
        WriteFileBytes(path, states[0]);
        if (secondName) {
            fs::create_hard_link(path, dir.file("backup.fc0"));
        }
        const auto names = NamesIn(dir.path());
        // The seed fixes the waits, 0 to 39999 microseconds, but the point a save has reached by
        // then still varies from run to run.
        std::mt19937 random(11);
        int whole = 0;
        for (int round = 0; round < 12; ++round) {
            const Bytes now = ReadFileBytes(path);
            const bool first = now == states[0];
            ChildProcess saver([&](const std::function<void()>& ready) {
                ready();
                ReplaceWholeFile(path, now, states[first ? 1 : 0]);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
            ::kill(saver.pid(), SIGKILL);
            saver.waitForExit(std::chrono::seconds(10));
            const Bytes after = ReadFileBytes(path);
            if (after == states[0] || after == states[1]) {
                ++whole;
                continue;
            }
            // The file holds neither state whole, so the new one must lie complete in some file of
            // the folder. A whole copy of the old state would not count here.
            bool kept = false;
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                kept = kept || ReadFileBytes(entry.path().string()) == states[first ? 1 : 0];
            }
            EXPECT_TRUE(kept) << "round " << round << ": no whole state is left";
            WriteFileBytes(path, now); // as the player would restore it from the temporary
        }
        EXPECT_GT(whole, 0);
        const Bytes now = ReadFileBytes(path);
        // This save runs to its end, whatever the last round left in the file, and the folder must
        // then hold just the names noted before the first round.
        ReplaceWholeFile(path, now, states[0]);
        EXPECT_EQ(NamesIn(dir.path()), names);
        EXPECT_TRUE(SameBytes(states[0], ReadFileBytes(path)));
    }
}

} // namespace
