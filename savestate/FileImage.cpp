/*
 * Holds a file's bytes whole, without any check of their content.
 */
#include "savestate/FileImage.h"

FileImage FileImage::Parse(const Bytes& file, const std::string&) {
    return FileImage(file);
}
