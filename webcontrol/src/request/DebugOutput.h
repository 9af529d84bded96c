// Debug-mode output of the router: the access-log line, the result file and the curl replay script.
#pragma once

#include <ctime>

#include <QByteArray>
#include <QString>

namespace framix::request {

// The whole debug message: [dbg] fmxj - - [ <local time> ] "<method> <url> HTTP/1.1 " <length>
QByteArray accessLogLine(const QByteArray& method, const QByteArray& url, int replyLength,
                         std::time_t now);

// One shell command line (no line break) that repeats a request with curl: the data and the URL are
// literal text for the shell, HOST and PID stay shell variables.
QByteArray curlCommandLine(const QByteArray& data, const QByteArray& url);

// The router's and the transfers' last result, and the router's curl replay script.
inline QString resultFileName()
{
    return QStringLiteral("/tmp/fmxresult.xml");
}
inline QString curlScriptFileName()
{
    return QStringLiteral("/tmp/fmx_curl_request.sh");
}

enum class DebugFileMode { Replace, Append };

// Writes a debug file readable by its owner only, never through a symbolic link at that name.
// False when the file could not be written.
bool writeDebugFile(const QString& path, const QByteArray& bytes, DebugFileMode mode);

// Debug mode's folder for the page's web storage: this user's own folder below the shared
// folder (the temporary folder), with the storage file of the application's local pages in it,
// both for their owner alone and never reached through a link. Empty when either is refused.
QString privateWebStorageFolder(const QString& sharedFolder);

}  // namespace framix::request
