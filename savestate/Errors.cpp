// The words of the editor's failures, the same in every face and wherever they arise.

#include "savestate/Errors.h"

EFOpenError::EFOpenError(const std::string& fileName)
    : EVelmoraError("Cannot open file " + fileName) {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EVelmoraError("Cannot open file " + fileName + ": " + reason) {}

EFileBusyError::EFileBusyError(const std::string& fileName)
    : EFOpenError(fileName, std::string(Reason)) {}

EWriteError EWriteError::CannotSave(const std::string& fileName, const std::string& why) {
    return EWriteError("Cannot save file " + fileName + ": " + why);
}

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

EFormatError EFormatError::NotBeginningWith(const std::string& fileName, const std::string& isNot,
                                            std::string_view signature) {
    return EFormatError(fileName + " is not " + isNot + ": it does not begin with " +
                        std::string(signature));
}

EWrittenOverError::EWrittenOverError(const std::string& fileName)
    : EFileChangedError("The file " + fileName +
                        " was changed by another program while it was being saved; check it and "
                        "save again") {}

EWriteError::EWriteError() : EVelmoraError("Stream write error") {}
