/*
 * Opens an input file, serves it as a stream and turns its open and read errors into EFOpenError.
 */
#include "layout/InputList.h"

#include "layout/Failures.h"
#include "savestate/InputFile.h"

namespace {

std::unique_ptr<InputFile> Opened(const std::string& path) {
    int error = 0;
    std::unique_ptr<InputFile> file = InputFile::Open(path, error);
    if (!file) {
        throw EFOpenError(path, FileFailureReason(error));
    }
    return file;
}

} // namespace

InputList::InputList(const std::string& path)
    : path_(path), file_(Opened(path)), lines_(file_.get()) {}

// Defined here because the header only declares InputFile, and the unique_ptr needs the complete
// type to delete it.
InputList::~InputList() = default;

void InputList::requireNoReadFailed() const {
    if (file_->error() != 0) {
        throw EFOpenError(path_, FileFailureReason(file_->error()));
    }
}
