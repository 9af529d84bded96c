// Where a path that a page gives really leads, before anything there is opened.
#pragma once

#include <QString>

namespace framix::files {

struct ResolvedPath
{
    QString path;     // absolute, every existing link on the way resolved; empty when refused
    QString refusal;  // why the path was refused; empty when it was not
};

// Resolves an absolute path one component at a time, following every symbolic link it meets to
// its canonical target, so that what is checked afterwards is where the path really leads.
// Components that do not exist yet are kept as written: nothing can redirect them. With
// `followLast` false a link as the last component stays itself (it is what a removal removes).
// Refused: empty and relative paths, zero bytes and line breaks, "." and ".." pieces (also
// percent-encoded, also between backslashes) and links that lead nowhere.
ResolvedPath resolvePagePath(const QString& given, bool followLast = true);

// The walk of resolvePagePath alone, for an absolute path whose pieces were checked already.
ResolvedPath followLinks(const QString& absolutePath, bool followLast = true);

// `name`, a "/"-separated path below `folder`, resolved as above; refused as well when it leads
// out of the folder.
ResolvedPath resolveBelow(const QString& folder, const QString& name);

// Whether `path` is `folder` or lies below it; both are resolved paths.
bool isWithin(const QString& path, const QString& folder);

}  // namespace framix::files
