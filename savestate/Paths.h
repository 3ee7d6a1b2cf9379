#pragma once

// The parts of a path as the save's files are placed by them, written once: the folder a file
// lies in, its last part, and the names the machine gives to the player's folders.

#include <string>

// The folder a path lies in, without a trailing slash: "a/b" and "a//b/" lie in "a", "b" in ".",
// "/b" in "/".
std::string FolderOf(const std::string& path);
// The last part of a path, trailing slashes aside: "a/b/" is "b".
std::string LastPartOf(const std::string& path);
// "/home/ann/" as "/home/ann", so that a walk up the folders meets it.
std::string WithoutTrailingSlash(std::string path);
// A name inside a folder: "a" and "b" are "a/b", "/" and "b" are "/b".
std::string InFolder(const std::string& folder, const std::string& name);

// The path with its folder followed to where it is and the last part as given; relative to the
// working folder where the folder cannot be followed.
std::string FullPathOf(const std::string& path);
// The file a name leads to, every symbolic link followed; empty with errno set where it leads
// nowhere.
std::string FileNamedBy(const std::string& path);

// The player's home folder: HOME, else what the password database names (cron, a service,
// env -i); empty where neither knows one.
std::string HomeFolder();
// A folder named by an environment variable when it is an absolute path, else empty.
std::string FolderFromEnvironment(const char* variable);
