/*
 * Splits and joins paths as plain text, and asks the system where a path or the player's home
 * folder really lies. The text functions never touch the disk; FullPathOf and FileNamedBy build on
 * realpath. HomeFolder tries the environment before the password database.
 */
#include "savestate/Paths.h"

#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::string FolderOf(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "/";
    }
    const std::size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) {
        return ".";
    }
    // Skips a run of slashes before the last part: in "a//b/" the slash found is at 2 and last
    // becomes 0, leaving "a".
    const std::size_t last = path.find_last_not_of('/', slash);
    return last == std::string::npos ? std::string("/") : path.substr(0, last + 1);
}

std::string LastPartOf(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path;
    }
    const std::size_t slash = path.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start + 1);
}

std::string WithoutTrailingSlash(std::string path) {
    // Stops at one character, so the root stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

std::string FullPathOf(const std::string& path) {
    // Only the folder is resolved, so the last part may be a symbolic link, which is kept, or not
    // exist yet. Given a null buffer, realpath allocates the result, hence the free.
    const std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(FolderOf(path).c_str(), nullptr), &std::free);
    const std::string name = LastPartOf(path);
    if (folder) {
        return InFolder(folder.get(), name);
    }
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string working(4096, '\0');
    return ::getcwd(working.data(), working.size()) != nullptr
               ? std::string(working.c_str()) + "/" + path
               : path;
}

std::string FileNamedBy(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string HomeFolder() {
    if (std::string home = FolderFromEnvironment("HOME"); !home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    // The entry's strings lie in buffer, so the folder is copied out before returning. A missing
    // user also returns 0, with found left null.
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithoutTrailingSlash(found->pw_dir);
    }
    return {};
}

std::string FolderFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    // Unset, empty and relative values all give an empty string, which sends HomeFolder on to the
    // password database.
    return value != nullptr && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
}
