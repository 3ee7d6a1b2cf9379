#pragma once

// Whole-file reads, and the two ways a save changes a file under one hold of its locks: a
// container state replaced whole, a state of 2001 changed in place.

#include "savestate/Bytes.h"
#include "savestate/Errors.h"
#include "savestate/FileVersion.h"
#include "savestate/LockedFile.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The whole file, read in one cycle under the locks; a file larger than largest is refused with
// EFormatError before it is read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, std::size_t largest);

// Up to count bytes from the start of the file, fewer where it is shorter; one cycle.
std::vector<std::uint8_t> ReadFirstBytes(const std::string& fileName, std::size_t count);

// Replaces the whole file, or leaves it untouched. The name is followed to the file it leads to
// (through symbolic links), once. Under the locks of that file, it must still hold expected and
// still have the name (else EFileChangedError: another program saved over it since it was read).
// The replacement is written to a short-named temporary file beside it and flushed; then, when a
// new file can be the same file to everyone (one name, the owner, group, permissions, extended
// attributes and ACLs taken over), the temporary and the file swap names in one step, and the
// swap is kept only when the file swapped out is the one read, still holding expected: else the
// other program's file gets its name back (EFileChangedError). Otherwise (several names, an owner
// this process cannot give, a folder it cannot write) the flushed replacement is copied over the
// file itself under the locks and flushed, and the temporary removed only then. A temporary that
// a killed save left, beside the file or in the system's temporary folder, is removed by the
// next save of the file; none is left on any path that returns.
void ReplaceWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                      const std::vector<std::uint8_t>& replacement);

// ReplaceWholeFile in two steps, so that a caller can do its own work (keep a backup) once the
// file is known to hold expected, under its locks, before the first byte: made, it holds the
// locks and has checked the file; replaceWith writes. A failure between them writes nothing.
// Where the replacement must be written over the file itself, beforeWritingInPlace runs first
// (a journal of the change begun), once the file is checked again; a replacement that swaps
// names in one step needs none. A flush that fails once the file changed is EFlushError.
class WholeFileReplacement {
public:
    WholeFileReplacement(const std::string& fileName, const std::vector<std::uint8_t>& expected);
    void replaceWith(const std::vector<std::uint8_t>& replacement,
                     const std::function<void()>& beforeWritingInPlace = {}) const;

private:
    std::string fileName_;
    std::string target_; // the file the name leads to
    const std::vector<std::uint8_t>& expected_;
    LockedFile original_;
};

// Changes bytes of the file in place under one hold of its locks, from the first check to the
// last read, so that a program that locks the file never saves between them: every span of
// required must lie inside the file (EWriteError naming the first missing offset), and the file
// must still hold expected and have its name (EFileChangedError); then every byte is written,
// flushed (EFlushError where the disk does not confirm it) and the whole file read back. When it
// does not hold what was written (a program that takes no lock wrote it, or saved a new file under
// its name), each byte that still holds this change's value gets back the one it held just before,
// and EWrittenOverError is raised. The open fails as a byte's cycle does (EFOpenError).
void ChangeInPlace(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                   std::span<const ByteSpan> required, std::span<const ByteChange> changes);

// ChangeInPlace in two steps, as WholeFileReplacement: made, it holds the locks and has checked
// the spans and the file; write changes the bytes and reads them back.
class InPlaceChange {
public:
    InPlaceChange(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                  std::span<const ByteSpan> required);
    // Over a file already held for writing, its locks taken, which must still hold expected.
    InPlaceChange(LockedFile held, const std::vector<std::uint8_t>& expected);
    void write(std::span<const ByteChange> changes) const;
    // The whole file rewritten in place, its size as the replacement's, flushed and read back
    // (EWrittenOverError): a journal's old file put back where its size changed.
    void replaceWhole(const std::vector<std::uint8_t>& replacement) const;

private:
    std::string fileName_;
    const std::vector<std::uint8_t>& expected_;
    LockedFile file_;
};

FileVersion VersionOf(const std::string& fileName);
