// The words of the editor's failures, the same in every face and wherever they arise.

#include "savestate/Errors.h"

// Composes the user-facing sentences of the failures, in constructors and in named factories, and
// hands each finished text up to a base class. The factories return the exception rather than
// throw it, so the throw is left to their caller.
EFOpenError::EFOpenError(const std::string& fileName)
    : EVelmoraError("Cannot open file " + fileName) {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EVelmoraError("Cannot open file " + fileName + ": " + reason) {}

EFileBusyError::EFileBusyError(const std::string& fileName)
    : EFOpenError(fileName, std::string(Reason)) {}

EWriteError EWriteError::CannotSave(const std::string& fileName, const std::string& why) {
    // One pass, so that a "%2" in the file's name stays as it is.
    std::string words;
    for (std::size_t at = 0; at < CannotSaveWords.size(); ++at) {
        // The bound on at + 1 lets a "%" that ends the wording be copied as it is, as is one
        // followed by anything but 1 or 2.
        if (CannotSaveWords[at] == '%' && at + 1 < CannotSaveWords.size() &&
            (CannotSaveWords[at + 1] == '1' || CannotSaveWords[at + 1] == '2')) {
            // The increment steps onto the digit and the loop's own steps past it: with "%1" at 5,
            // at becomes 6 here and copying resumes at 7.
            words += CannotSaveWords[++at] == '1' ? fileName : why;
        } else {
            words += CannotSaveWords[at];
        }
    }
    return EWriteError(words);
}

// As an EWriteError, this is also caught by a handler for that type, so a handler of its own must
// come first.
EFlushError::EFlushError(const std::string& fileName, const std::string& reason)
    : EWriteError("Cannot save file " + fileName + ": the disk did not confirm the write (" +
                  reason + "); load it again to see what it holds") {}

ERangeError ERangeError::NoCharacter(const std::string& given, int count) {
    return ERangeError("There is no character " + given + "; the characters are 1 to " +
                       std::to_string(count));
}

EFileChangedError EFileChangedError::SinceLoaded(const std::string& fileName) {
    return EFileChangedError("The file " + fileName +
                             " changed since it was loaded; load it again");
}

EFileChangedError EFileChangedError::NotLoaded(const std::string& fileName) {
    return EFileChangedError("The file " + fileName + " was not loaded; load it first");
}

EFormatError EFormatError::NotBeginningWith(const std::string& fileName, const std::string& isNot,
                                            std::string_view signature) {
    return EFormatError(fileName + " is not " + isNot + ": it does not begin with " +
                        std::string(signature));
}

EFormatError EFormatError::LargerThanAnyState(const std::string& fileName,
                                              unsigned long long size) {
    // The size is an unsigned long long, so a file beyond 4 GB is still told in full where size_t
    // has 32 bits.
    return EFormatError(fileName + " is larger than any save state (" + std::to_string(size) +
                        " bytes)");
}

EWrittenOverError::EWrittenOverError(const std::string& fileName)
    : EFileChangedError("The file " + fileName +
                        " was changed by another program while it was being saved; check it and "
                        "save again") {}

EWriteError::EWriteError() : EVelmoraError("Stream write error") {}
