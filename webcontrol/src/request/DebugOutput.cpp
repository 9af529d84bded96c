#include "request/DebugOutput.h"

#include <cstdio>

#include <QFile>

#include "request/PrivateFile.h"
#include "request/PrivateFolder.h"

namespace framix::request {

namespace {

// printf's %s stops at a zero byte; the log line and the shell arguments read their texts that way.
QByteArray upToZero(const QByteArray& text)
{
    const int zero = text.indexOf('\0');
    return zero < 0 ? text : text.left(zero);
}

// Single quotes keep everything literal for the shell; a quote itself closes, is escaped and
// reopens.
QByteArray shellQuoted(const QByteArray& text)
{
    QByteArray quoted("'");
    quoted.append(QByteArray(text).replace('\'', QByteArrayLiteral("'\\''")));
    quoted.append('\'');
    return quoted;
}

// The log's date is in the fixed English form of access logs whatever the user's locale: the
// names come from here, since strftime (and the C++ time facets over it) would follow LC_TIME.
QByteArray localTimeText(std::time_t now)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &now) != 0)
        return QByteArray();
#else
    if (localtime_r(&now, &local) == nullptr)
        return QByteArray();
#endif
    char numbers[64];
    const std::size_t length = std::strftime(numbers, sizeof numbers, "%Y %H:%M:%S %z", &local);
    char text[96];
    const int written = std::snprintf(text, sizeof text, "%s, %02d %s %.*s", days[local.tm_wday],
                                      local.tm_mday, months[local.tm_mon], int(length), numbers);
    return QByteArray(text, written);
}

QByteArray nativePath(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

std::string nativeString(const QByteArray& native)
{
    return std::string(native.constData(), static_cast<std::size_t>(native.size()));
}

}  // namespace

QByteArray accessLogLine(const QByteArray& method, const QByteArray& url, int replyLength,
                         std::time_t now)
{
    QByteArray line("[dbg] fmxj - - [ ");
    line.append(localTimeText(now));
    line.append(" ] \"");
    line.append(upToZero(method));
    line.append(' ');
    line.append(upToZero(url));
    line.append(" HTTP/1.1 \" ");
    line.append(QByteArray::number(replyLength));
    return line;
}

QByteArray curlCommandLine(const QByteArray& data, const QByteArray& url)
{
    // --data-raw, unlike -d, never reads a file when the data begins with "@".
    QByteArray line("curl --data-raw ");
    line.append(shellQuoted(upToZero(data).replace('\n', QByteArrayLiteral("\\n"))));
    line.append(" --url \"$HOST\"");
    line.append(shellQuoted(upToZero(url)));
    line.append(" -o \"/tmp/fmx_curl_$PID.out\"");
    return line;
}

bool writeDebugFile(const QString& path, const QByteArray& bytes, DebugFileMode mode)
{
    const QByteArray native = nativePath(path);
    // A zero byte would silently cut the path short at the OS boundary.
    if (native.isEmpty() || native.contains('\0'))
        return false;
    return os::writePrivateFile(
        nativeString(native), bytes.constData(), static_cast<std::size_t>(bytes.size()),
        mode == DebugFileMode::Append ? os::PrivateWrite::Append : os::PrivateWrite::Replace);
}

QString privateWebStorageFolder(const QString& sharedFolder)
{
    const QString folder = sharedFolder + QLatin1Char('/') +
                           QString::fromStdString(os::privateFolderName("fmx-localstorage"));
    const QByteArray nativeFolder = nativePath(folder);
    if (sharedFolder.isEmpty() || nativeFolder.contains('\0') ||
        !os::makePrivateFolder(nativeString(nativeFolder)))
        return QString();
    // Created here, owner-only, before the web engine opens it: the engine's own files would
    // take the process's default mode.
    const QByteArray nativeFile = nativePath(folder + QStringLiteral("/file__0.localstorage"));
    if (!os::writePrivateFile(nativeString(nativeFile), "", 0, os::PrivateWrite::Append))
        return QString();
    return folder;
}

}  // namespace framix::request
