#pragma once

#include <stdexcept>
#include <string>

// Every failure the editor reports to the player derives from EVelmoraError, so that the one
// failure report of the application can catch them all and nothing else.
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
};

// A value or an offset that the field cannot hold; raised before any byte is written.
class ERangeError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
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
};

// A list was asked for an entry it does not have.
class EListError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};
