// What the host lets its pages touch: folders to read, folders to write, and paths that are never
// a page's, whatever the folders say.
#pragma once

#include <QString>
#include <QStringList>

namespace framix::files {

// The host options that hold the grants: lists separated by ";", each entry a folder name
// ("storage", "documents", "pictures", "publications", "picked"), an absolute path, "all" or
// "none". An empty or missing option means "all" for the two folder lists.
inline constexpr const char readOption[] = "pagereaddirs";
inline constexpr const char writeOption[] = "pagewritedirs";
inline constexpr const char privateOption[] = "pageprivatepaths";

struct GrantOptions
{
    QString read;
    QString write;
    QString privatePaths;
};

// The folders the names stand for on this machine, and those the user picked during this run.
struct NamedFolders
{
    QString storage;
    QString documents;
    QString pictures;
    QString publications;
    QStringList picked;
};

struct FileGrants
{
    // Resolved folders; "/" stands for every path.
    QStringList read;
    QStringList write;
    QStringList privatePaths;
};

FileGrants fileGrants(const GrantOptions& options, const NamedFolders& folders);

enum class Access { Read, Write };

// Empty when `resolvedPath` may be used so; otherwise the option whose grant is missing. A folder
// granted for writing may be read as well. A private path stays private also when reached through
// another hard link to the same file.
QString missingGrant(const FileGrants& grants, const QString& resolvedPath, Access access);

}  // namespace framix::files
