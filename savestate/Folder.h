#pragma once

// The folders the editor keeps files in (its backups, the journal of a save in place) and the few
// things it does in them, each written once: open a name below a held folder without following a
// link, make a folder durably, a locked temporary, place a file under a new name without
// replacing one, flush a file or a folder with the error checked, list and sweep. Every one
// answers with the errno that stopped it, so that the caller words the failure for the player.

#include "savestate/LockedFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// Flushes a file's data and size to the disk; 0 or the errno. A failure means the kernel may
// already have dropped what it held: what was written counts as not written.
int FlushFile(int fd);

struct FolderEntry {
    std::string name;
    struct stat info;
};

// A new file under a temporary name, locked while it lives; error is 0 or the errno that
// stopped it, and then no file of that name is left.
struct Temporary {
    std::string name;
    UniqueFd fd;
    int error = 0;
};

enum class Placing { Done, NameTaken, Failed };

class HeldFolder {
public:
    HeldFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    // The folder of the path, links followed; none with error set where it cannot be opened.
    static std::optional<HeldFolder> Open(const std::string& path, int& error);

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const;

    // A name of the folder, never through a link; a file made so is the player's alone (0600).
    UniqueFd openBelow(const std::string& name, int flags) const;
    // A folder of this one, never through a link; where it is missing and make is set, made for
    // the player alone and its name flushed into this folder before it is used.
    std::optional<HeldFolder> below(const std::string& name, bool make, int& error) const;

    // Flushes the folder's names to the disk; 0 or the errno. A file system that cannot flush a
    // folder at all (EINVAL) keeps its names as it can.
    int flush() const;

    // Whether the folder has an entry of the name (of any type, a link not followed).
    bool holds(const std::string& name) const;
    // The entries that are files of their own: a link or anything else planted is not listed.
    std::optional<std::vector<FolderEntry>> files(int& error) const;
    // The bytes of a file of the folder, opened without following a link; none with error set
    // (EFBIG where it is larger than largest, size then its size; ENODATA where it ended early).
    std::optional<std::vector<std::uint8_t>> read(const std::string& name, std::size_t largest,
                                                  int& error, std::uintmax_t& size) const;

    // A new file of the player's alone whose name begins with start, locked while it lives.
    Temporary lockedTemporary(std::string_view start) const;
    // Every byte into a locked temporary whose name begins with start, flushed.
    Temporary writtenTemporary(std::string_view start, std::span<const std::uint8_t> bytes) const;
    // The temporary takes the name only where none is, and the folder is flushed: by a second
    // link where the file system has links, else a rename that replaces nothing, else (FAT, exFAT
    // through FUSE) a rename over an empty file made for the purpose, which no other writer can
    // have made. The temporary's name is gone once it is Done.
    Placing place(const std::string& temporary, const std::string& name, int& error) const;
    // Gives a file of the folder another name, replacing what had it, and flushes the folder; 0
    // or the errno.
    int rename(const std::string& from, const std::string& to) const;
    // Removes a name and flushes the folder; 0 or the errno (ENOENT where it was not there).
    int remove(const std::string& name) const;
    // Removes a name without flushing, where nothing depends on its going.
    void forget(const std::string& name) const;
    // Removes a file of the player's own that no writer holds any more (what a killed write
    // left) while its lock is held, so that no writer can take it up between the look and the
    // removal.
    void removeIfLeftOver(const std::string& name) const;
    // Removes what killed writes left of the temporaries whose names begin with start.
    void sweep(std::string_view start) const;

private:
    UniqueFd fd_;
    std::string path_;
};

// Where a folder of the player's own lies: a base named outright (its links followed), the parts
// below it (opened without following links, made where missing), of which the last own ones are
// the editor's and for the player alone; the folders from the base up to home must be the
// player's too.
struct OwnFolderPlace {
    std::string base;
    std::vector<std::string> below;
    std::size_t own = 0;
    std::string home;
    std::string path() const;
};

// The folder held, walked down from its base without following a link, each folder it makes
// flushed into its parent; none where it is not there and make is false. Where it cannot be used
// (another user's folder on the way, one every user may write, a link), none with why saying so,
// naming the part of the path.
std::optional<HeldFolder> HoldOwnFolder(const OwnFolderPlace& place, bool make, std::string& why);
