// How a storage transfer addresses the service: the remote URLs built from the parameters, the
// folders a refused upload may lack, the body of a listing and which answers count.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace framix::transfer {

// The folder below the service where every key lives.
inline const char* remoteRootFolder()
{
    return "userdata";
}

// The names below the remote root that a parameter text stands for: its "/"-separated pieces,
// empty ones dropped (a local path makes nothing of them either).
QStringList pathSegments(const QString& text);

// The service URL with its path extended by the remote root and the segments, each segment
// percent-encoded whole, so that no character of a name can end the path or be decoded a second
// time. A trailing "/" is added for a folder.
QUrl remoteUrl(const QString& serviceHost, const QStringList& segments, bool folder = false);

// The folders from the remote root down to the last of the given segments, each as a folder URL,
// in the order they have to be made.
QList<QUrl> remoteFolders(const QString& serviceHost, const QStringList& folderSegments);

// A listing's body: the request data after its form line, without the line break that ends the
// form line (a body must begin with its XML declaration).
QByteArray listingRequestBody(const QByteArray& afterFormLine);

// The answers to a PUT that mean a parent folder is missing: 409 is what WebDAV prescribes, and
// 404 is what servers answer that treat the missing parent as the missing resource. A PUT creates
// its resource, so a 404 cannot mean anything else. Some servers answer 500 where 409 is meant;
// making the folders and trying once more costs nothing when the failure was something else.
// A server that refuses a body early closes on the rest of it, and the connection may break
// before its answer could be read (`cutOff`, with no status): that is tried once more too.
bool isMissingFolderStatus(int status, bool cutOff = false);

}  // namespace framix::transfer
