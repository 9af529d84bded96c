// The script's request entry and the request record: options, parsing and the parameter texts.
#include <ctime>

#include "Framix.h"
#include "request/DebugOutput.h"
#include "request/RequestOptions.h"
#include "request/RequestParsing.h"

// The four texts are converted to UTF-8 and route() does the work. The returned text is empty for
// "http" and "/sync" URLs, whose branches in route() answer with an empty array. The debug line
// logs the full reply size, before the cut at a zero byte.
QString Framix::ajax(QString qsajax_type, QString qsurl, QString qsdata, QString qsdata_type)
{
    // The usual methods take their bytes from a constant instead of a conversion.
    const QByteArray method = qsajax_type == QLatin1String("GET")    ? QByteArrayLiteral("GET")
                              : qsajax_type == QLatin1String("POST") ? QByteArrayLiteral("POST")
                                                                     : qsajax_type.toUtf8();
    const QByteArray url = qsurl.toUtf8();
    const QByteArray reply = route(method, url, qsdata.toUtf8(), qsdata_type.toUtf8());
    if (debug)
        qDebug("%s", framix::request::accessLogLine(method, url, reply.size(), std::time(nullptr))
                         .constData());
    // The reply ends at its first zero byte, as the host's C strings do.
    return QString::fromUtf8(reply.constData(), qstrnlen(reply.constData(), uint(reply.size())));
}

// Each call sets one option and leaves the others as they are; "clear" resets all three. An
// unknown option name changes nothing and still answers {}.
QString Framix::ajaxOption(QString qsdata_type, QString qsdata)
{
    if (qsdata_type == QLatin1String("clear")) {
        optionBinary = false;
        optionNoCertificateCheck = false;
        optionHeaders.clear();
    } else if (qsdata_type == QLatin1String("binary")) {
        optionBinary = true;
    } else if (qsdata_type == QLatin1String("no-certificate-check")) {
        optionNoCertificateCheck = true;
    } else if (qsdata_type == QLatin1String("header")) {
        QString name;
        QString value;
        // The split is at the first ": ", so "X-Id: a: b" gives the name "X-Id" and the value "a:
        // b". A refused text leaves the stored headers untouched.
        if (!framix::request::splitHeaderOption(qsdata, name, value))
            return QStringLiteral("{\"error\":\"bad header format, use name: value\"}");
        optionHeaders.insert(name, value);
    }
    return QStringLiteral("{}");
}

void Framix::parseURL(const QByteArray& url)
{
    // Parameters are added to those already in the map. "/app/Foo/bar/id/5" gives controller
    // "Foo", action "bar" and id = 5.
    if (!framix::request::parseUrl(url, controller, action, parameters))
        reportIncompleteUrl();
}

void Framix::reportIncompleteUrl()
{
    if (debug)
        qDebug("[dev] Framix::parseUrl: no controller/action");
    deferError(QStringLiteral("Framix::parseUrl: invalid request"));
}

void Framix::parseData(const QByteArray& data)
{
    // The form line's length is cut from the front of requestBody, so requestBody must already
    // hold the same bytes as data: "a=1\r\nrest" leaves "\r\nrest".
    framix::request::parseData(data, parameters, requestBody);
}

QByteArray Framix::urldecode(const QByteArray& text)
{
    return framix::request::urldecode(text);
}

QByteArray Framix::getParmsString()
{
    return framix::request::hostParameterText(parameters, requestBody);
}

QByteArray Framix::getURLString()
{
    // With a = 1, b = 2 and the body "x" this gives "a/1/b/2/data/x".
    return framix::request::urlParameterText(parameters, requestBody);
}
