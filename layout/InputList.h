#pragma once

// A face's input kept in a file (a list of assignments; a pipe or a FIFO whose writer comes
// later), read a byte at a time as the face asks, so that nothing past the face's bound is read.

#include <istream>
#include <memory>
#include <string>

class InputFile;

class InputList {
public:
    // Opened without waiting on a FIFO no program writes yet; EFOpenError naming it and why (a
    // folder, no such file …).
    explicit InputList(const std::string& path);
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;
    ~InputList();

    std::istream& lines() { return lines_; }
    // Once the face has read what it wanted: EFOpenError where a read failed before the end.
    void requireNoReadFailed() const;

private:
    std::string path_;
    std::unique_ptr<InputFile> file_;
    std::istream lines_;
};
