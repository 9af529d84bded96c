/*
 * Does both steps through the Windows API: a flush on the handle behind Qt's file descriptor, then
 * a move that may replace its target.
 */
#include <windows.h>

#include <io.h>

#include "transfer/ReplaceFile.h"

namespace framix::transfer {

bool flushToDisk(QFile& file)
{
    return file.flush() &&
           FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
}

bool replaceFile(const QString& from, const QString& to)
{
    // Write-through holds the call back until the move is on the disk.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                       reinterpret_cast<const wchar_t*>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace framix::transfer
