// libcurl, opened at the first transfer rather than with the plug-in: it brings a large tree of
// libraries of its own, and most sessions never make a transfer. Its types and constants still
// come from its header; its functions are called through the pointers looked up here.
#pragma once

#include <curl/curl.h>

#include <QString>

class QLibrary;

namespace framix::transfer {

class CurlLibrary
{
public:
    // The system's libcurl, opened by the first call.
    static const CurlLibrary& system();

    // Opens the library and initialises it. `version` is the major number of a versioned file
    // name; negative for none.
    explicit CurlLibrary(const QString& name, int version = -1);

    bool isLoaded() const { return error_.isEmpty(); }
    // Why transfers cannot use the library; empty once it is loaded.
    QString errorString() const { return error_; }

    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_pause) easyPause = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_setopt) multiSetopt = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

private:
    bool resolveAll(QLibrary& library);

    QString error_;
};

}  // namespace framix::transfer
