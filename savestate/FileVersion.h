#pragma once

// What tells one version of a file from the next: the file it is, its size and its change times.
// A load notes it before its first byte and after its last, to know it saw one version; the
// window's watch compares it to know when to look again.
struct FileVersion {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileVersion& other) const = default;
};
