// The words of the editor's failures, the same in every face and wherever they arise.

#include "savestate/Errors.h"

EFOpenError::EFOpenError(const std::string& fileName)
    : EVelmoraError("Cannot open file " + fileName) {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EVelmoraError("Cannot open file " + fileName + ": " + reason) {}

EFileBusyError::EFileBusyError(const std::string& fileName)
    : EFOpenError(fileName, "another program holds it; close it there or try again") {}

EWrittenOverError::EWrittenOverError(const std::string& fileName)
    : EFileChangedError("The file " + fileName +
                        " was changed by another program while it was being saved; check it and "
                        "save again") {}

EWriteError::EWriteError() : EVelmoraError("Stream write error") {}
