#pragma once

#include <unistd.h>

namespace morvane {

// A descriptor owned for a scope: closed when it goes, unless closed before.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a failed close can lose written data).
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;  // never retried: Linux releases the descriptor even on EINTR
    }

  private:
    int fd_;
};

}  // namespace morvane
