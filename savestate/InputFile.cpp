/*
 * Opens a path for reading and feeds it to a stream buffer, which refills through underflow
 * whenever its reader has used up the buffered bytes.
 */
#include "savestate/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, int& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        error = errno;
        return nullptr;
    }
    // Opening a folder read-only succeeds, so its mode has to be checked here.
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return nullptr;
    }
    // Later reads must block again: on a pipe that is empty for the moment, a non-blocking read
    // fails with EAGAIN, which underflow would report as the end.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        return nullptr;
    }
    if (S_ISFIFO(info.st_mode)) {
        // Opened before its writer, a FIFO reads as ended at once; poll waits for the writer.
        pollfd ready{fd.get(), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return std::unique_ptr<InputFile>(new InputFile(std::move(fd)));
}

InputFile::int_type InputFile::underflow() {
    ssize_t got = 0;
    do {
        got = ::read(fd_.get(), buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        error_ = got < 0 ? errno : 0;
        return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
}
