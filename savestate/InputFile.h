#pragma once

// A file read as input a byte at a time as its reader asks (a list of assignments, a pipe, a FIFO
// whose writer comes later), so that nothing past the reader's bound is ever read.

#include "savestate/LockedFile.h"

#include <array>
#include <memory>
#include <streambuf>
#include <string>

class InputFile : public std::streambuf {
public:
    // Opened without waiting, so that a FIFO no program writes yet is looked at before anything
    // waits on it, then waited for as a blocking open would; none with error set (EISDIR for a
    // folder).
    static std::unique_ptr<InputFile> Open(const std::string& path, int& error);
    // The errno of the read that ended the input early, or 0.
    int error() const { return error_; }

private:
    explicit InputFile(UniqueFd fd) : fd_(std::move(fd)) {}
    int_type underflow() override;

    UniqueFd fd_;
    int error_ = 0;
    std::array<char, 16 * 1024> buffer_{};
};
