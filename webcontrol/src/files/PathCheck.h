// A path from a page, resolved and held against the host's grants before anything is opened.
#pragma once

#include <QString>

#include "files/FileGrants.h"

namespace framix::files {

struct PathCheck
{
    QString path;     // the resolved path to use; empty when refused
    QString error;    // "bad path" or "not granted" when refused
    QString message;  // the refusal for people, naming the missing grant's option
};

// With `followLast` false a link as the last component is checked (and used) as itself.
PathCheck checkPagePath(const FileGrants& grants, const QString& given, Access access,
                        bool followLast = true);

// The same for a resolved path, as the storage transfers compose theirs.
PathCheck checkResolvedPath(const FileGrants& grants, const QString& resolved, Access access);

}  // namespace framix::files
