#include "request/PrivateFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framix::request::os {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool writePrivateFile(const std::string& nativePath, const char* data, std::size_t size,
                      PrivateWrite mode)
{
    // O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a planted FIFO from
    // blocking the open. Truncation waits until the file has been checked.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (mode == PrivateWrite::Append)
        flags |= O_APPEND;
    const Descriptor file(::open(nativePath.c_str(), flags, S_IRUSR | S_IWUSR));
    if (file.get() < 0)
        return false;

    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
        return false;
    // Only a plain file of our own with no second name (a hard link planted elsewhere) is ours
    // to write.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return false;
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
        ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        return false;

    const int statusFlags = ::fcntl(file.get(), F_GETFL);
    if (statusFlags < 0 || ::fcntl(file.get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
        return false;
    if (mode == PrivateWrite::Replace && ::ftruncate(file.get(), 0) != 0)
        return false;
    return writeAll(file.get(), data, size);
}

}  // namespace framix::request::os
