// The plug-in's entry: the host calls it once for every control on a form.
#include <new>

#include "Framix.h"

#if defined(_WIN32)
#include <windows.h>

// The plug-in keeps no per-thread state, so thread attach and detach calls are not wanted.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif

UserControl* createControl(UserControlHandle* handle, QWidget* parent, const char* options)
{
    try {
        return new Framix(handle, parent, QByteArray(options));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
