/*
 * Passes system error numbers to the savestate wording functions and returns their text.
 */
#include "layout/Failures.h"

#include "savestate/LockedFile.h"

std::string FileFailureReason(int error) {
    return OpenFailureReason(error);
}

std::string OutputFailureReason(int error) {
    return WriteFailureReason(error);
}
