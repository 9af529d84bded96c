#include "transfer/CurlLibrary.h"

#include <QLibrary>

namespace framix::transfer {

namespace {

template <typename Function>
bool resolve(QLibrary& library, Function& function, const char* symbol, QString& missing)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    if (!function && missing.isEmpty())
        missing = QString::fromLatin1(symbol);
    return function != nullptr;
}

}  // namespace

CurlLibrary::CurlLibrary(const QString& name, int version)
{
    // Never unloaded: curl keeps global state, and handles may outlive any one owner.
    QLibrary library;
    library.setFileNameAndVersion(name, version);
    if (!library.load()) {
        error_ = QStringLiteral("Cannot load libcurl: %1").arg(library.errorString());
        return;
    }
    if (!resolveAll(library))
        return;
    // Once for the process, before the first handle: curl would do it unasked, but not safely.
    const CURLcode initialised = globalInit(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        error_ = QStringLiteral("Cannot initialise libcurl: %1")
                     .arg(QString::fromUtf8(easyStrerror(initialised)));
}

bool CurlLibrary::resolveAll(QLibrary& library)
{
    QString missing;
    bool complete = resolve(library, globalInit, "curl_global_init", missing);
    complete &= resolve(library, easyInit, "curl_easy_init", missing);
    complete &= resolve(library, easySetopt, "curl_easy_setopt", missing);
    complete &= resolve(library, easyGetinfo, "curl_easy_getinfo", missing);
    complete &= resolve(library, easyPause, "curl_easy_pause", missing);
    complete &= resolve(library, easyStrerror, "curl_easy_strerror", missing);
    complete &= resolve(library, easyCleanup, "curl_easy_cleanup", missing);
    complete &= resolve(library, multiInit, "curl_multi_init", missing);
    complete &= resolve(library, multiSetopt, "curl_multi_setopt", missing);
    complete &= resolve(library, multiAddHandle, "curl_multi_add_handle", missing);
    complete &= resolve(library, multiRemoveHandle, "curl_multi_remove_handle", missing);
    complete &= resolve(library, multiSocketAction, "curl_multi_socket_action", missing);
    complete &= resolve(library, multiInfoRead, "curl_multi_info_read", missing);
    complete &= resolve(library, multiCleanup, "curl_multi_cleanup", missing);
    complete &= resolve(library, slistAppend, "curl_slist_append", missing);
    complete &= resolve(library, slistFreeAll, "curl_slist_free_all", missing);
    if (!complete)
        error_ =
            QStringLiteral("Cannot use libcurl %1: it lacks %2").arg(library.fileName(), missing);
    return complete;
}

}  // namespace framix::transfer
