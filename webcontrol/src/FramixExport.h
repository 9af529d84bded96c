// What the plug-in exports: its entry function and the classes Framix, WebKitView, WebKitPage.
#pragma once

#if defined(_WIN32)
#define FRAMIX_EXPORT __declspec(dllexport)
#else
#define FRAMIX_EXPORT __attribute__((visibility("default")))
#endif
