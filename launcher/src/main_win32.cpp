/*
 * Runs the launcher as a Windows GUI program; WinMain's parameters go unused because the platform
 * object fetches the command line itself.
 */
#include <windows.h>

#include "Launcher.h"
#include "Win32Platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    tavesk::Win32Platform platform;
    return tavesk::launch(platform);
}
