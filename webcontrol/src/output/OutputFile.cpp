#include "output/OutputFile.h"

#include <QFile>
#include <QFileInfo>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace framix::output {

bool claimOutputFile(const QString& path)
{
    // The file system reads C strings: the name would end at the zero byte.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
#if defined(_WIN32)
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
#else
    // O_NONBLOCK: opening a FIFO for writing fails at once instead of waiting for a reader.
    // The file is created here, so that what is checked is what the printer opens by name.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
#endif
}

}  // namespace framix::output
