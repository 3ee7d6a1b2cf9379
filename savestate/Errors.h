#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Every failure the editor words for the player derives from EVelmoraError, so that a face can
// tell them from a library's own failure. The window's one failure report (RunHandler) and the
// page's core catch std::exception and show its words; vazode says an EVelmoraError as it is and
// any other std::exception as an unexpected failure that names the file.
class EVelmoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file could not be opened: missing, not allowed, locked by another program, not a regular
// file, or a name that does not tell which file was meant.
class EFOpenError : public EVelmoraError {
public:
    explicit EFOpenError(const std::string& fileName);
    EFOpenError(const std::string& fileName, const std::string& reason);
};

// Another program holds the file locked: unlike the other open failures, trying again once it
// lets go may succeed.
class EFileBusyError : public EFOpenError {
public:
    explicit EFileBusyError(const std::string& fileName);
    // Why such a file cannot be opened, as every open failure of it says.
    static constexpr std::string_view Reason =
        "another program holds it; close it there or try again";
};

// A byte could not be read, for instance because the file ends before it.
class EReadError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A byte could not be written: a short write, or a write past the end of the file.
class EWriteError : public EVelmoraError {
public:
    EWriteError();
    using EVelmoraError::EVelmoraError;
    // A save that could not write the file, and why.
    static EWriteError CannotSave(const std::string& fileName, const std::string& why);
    // The same words as a template, for a face that writes the file itself (%1 the file, %2 why).
    static constexpr std::string_view CannotSaveWords = "Cannot save file %1: %2";
};

// The disk did not confirm a write of the file (a flush failed): the kernel may already have
// dropped what was written, so the save counts as failed whatever the file shows now; its backup
// and its journal are kept, and the next open judges what the file holds.
class EFlushError : public EWriteError {
public:
    EFlushError(const std::string& fileName, const std::string& reason);
};

// A value or an offset that the field cannot hold; raised before any byte is written.
class ERangeError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
    // A character that is none of the party's, as it was given ("5", "\"two\"").
    static ERangeError NoCharacter(const std::string& given, int count);
};

// A text that is no valid number, or a name that cannot be written in the game's glyphs.
class EConvertError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// Another program changed the file while the editor was reading or writing it.
class EFileChangedError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
    // The file holds something else than what it held when it was read.
    static EFileChangedError SinceLoaded(const std::string& fileName);
    // A save asked of a file that is not the one open.
    static EFileChangedError NotLoaded(const std::string& fileName);
};

// What was written is not what the file holds after it: another program wrote it meanwhile.
class EWrittenOverError : public EFileChangedError {
public:
    explicit EWrittenOverError(const std::string& fileName);
};

// A file is not what its kind says, or is damaged inside.
class EFormatError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
    // A file that lacks the signature every state of its kind begins with: what it is not ("a
    // Mednafen save state") and the signature.
    static EFormatError NotBeginningWith(const std::string& fileName, const std::string& isNot,
                                         std::string_view signature);
    // A file larger than any state of any kind, refused before it is read whole.
    static EFormatError LargerThanAnyState(const std::string& fileName, unsigned long long size);
};

// A list was asked for an entry it does not have.
class EListError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};
