// Puts the client and the pages that use it into a control's js folder, laid out as installed:
// the client at the top, the demo application in demo/.
#pragma once

#include <QString>

// The case page as pageName, with the client and the cases beside it.
bool installClientPage(const QString& jsFolder, const QString& pageName);
// The demo application's pages in demo/ and the client above them.
bool installDemo(const QString& jsFolder);
// The typed app's sources in typed/, with the client, its declarations and the tsconfig.json
// above them, as installed.
bool installTypedApp(const QString& jsFolder);
