#include "request/PrivateFolder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framix::request::os {

std::string privateFolderName(const std::string& purpose)
{
    return purpose + '-' + std::to_string(::geteuid());
}

bool makePrivateFolder(const std::string& nativePath)
{
    if (::mkdir(nativePath.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    // O_NOFOLLOW refuses a link planted at the name, O_DIRECTORY anything but a folder; the
    // checks then hold for what was opened, not for a name that may change meanwhile.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ours && (info.st_mode & 07777) != S_IRWXU)
        ours = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return ours;
}

}  // namespace framix::request::os
