// The request router: sends each script request to a transfer, the control itself or the host.
#include <QApplication>
#include <QDateTime>

#include <cstring>
#include <string>

#include "Framix.h"
#include "kadrocore/kadro.h"
#include "request/Binding.h"
#include "request/DebugOutput.h"
#include "request/RequestParsing.h"

namespace {

const QByteArray parentLoidPrefix = QByteArrayLiteral(",parent_loid,");

kadro::Property* boundProperty(UserControlHandle* controlHandle)
{
    return controlHandle ? controlHandle->property() : nullptr;
}

}  // namespace

QByteArray Framix::route(const QByteArray& method, const QByteArray& url, const QByteArray& data,
                         const QByteArray& dataType)
{
    // The binding check asks the host too; its exception must not escape into the web engine.
    try {
        syncControlHandle();
    } catch (const kadro::Exception& exception) {
        deferError(QString::fromUtf8(exception.what()));
        return QByteArrayLiteral("{\"error\":\"KADRO exception\"}");
    }
    kadro::Property* bound = boundProperty(handle());
    if (!bound) {
        deferError(QStringLiteral("[dev] Framix::route: no control handle available"));
        return QByteArray();
    }
    // The host, the transfers and the file system all read C strings: a zero byte would cut a
    // name, a value or the expression short and leave the rest to mean something else. Only an
    // HTTP request's data is a plain body, sent up to its first zero byte.
    if (url.contains('\0') || (!url.startsWith("http") && data.contains('\0'))) {
        deferError(QStringLiteral("Framix::parseUrl: invalid request"));
        return QByteArray();
    }

    // Host requests block the GUI; show that, but at most once in six seconds and never for
    // messages to the host, which come in bursts while the user works.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now - busySince > 5) {
        if (!url.startsWith("/app/ControlContext"))
            QApplication::setOverrideCursor(Qt::WaitCursor);
        busySince = now;
    }

    // Each route restores the cursor whether or not this request set it: the product's fixed
    // behaviour, which also clears a wait cursor left over from an earlier request.
    if (url.startsWith("http")) {
        remoteRequest(method, url, data, dataType);
        QApplication::restoreOverrideCursor();
        return QByteArray();
    }
    if (url.startsWith("/sync")) {
        // The storage transfer parses the form line itself; what follows it is a PROPFIND body.
        requestBody = data;
        remoteSync(method, url, data, dataType);
        QApplication::restoreOverrideCursor();
        return QByteArray();
    }

    parameters.clear();
    if (!requestFields_.parseUrl(url, controller, action))
        reportIncompleteUrl();
    // What follows the form line is the data tail.
    const int formLineSize = requestFields_.parseData(data);
    requestBody = formLineSize < data.size() ? data.mid(formLineSize) : QByteArray();
    const QByteArray reply = routeToHost(*bound, method, url, data);
    // The list points into this request's texts.
    requestFields_.clear();
    parameters.clear();
    requestBody.clear();
    QApplication::restoreOverrideCursor();
    return reply;
}

QByteArray Framix::routeToHost(kadro::Property& bound, const QByteArray& method,
                               const QByteArray& url, const QByteArray& data)
{
    try {
        kadro::Property copy = bound.cursorCopy();
        // Short expressions stay within the string's own buffer.
        std::string expression;
        expression.reserve(static_cast<size_t>(controller.size() + action.size()) + 8);
        expression.append(controller.constData(), static_cast<size_t>(controller.size()))
            .append("::")
            .append(action.constData(), static_cast<size_t>(action.size()))
            .append("Action");
        requestFields_.writeHostText(hostParameterText_, requestBody, parentLoidParameter);
        copy.propertyContext().setParameter(kadro::String(hostParameterText_.c_str()),
                                            kadro::String(","));

        const bool post = method == "POST";
        if (post && controller == "ControlContext") {
            const QByteArray text = action + ':' + requestFields_.urlText(requestBody);
            handle()->message(text.constData());
            return QByteArrayLiteral("{}");
        }
        if (post && controller == "Clipboard") {
            requestFields_.addTo(parameters);
            createClipboardData();
            return QByteArrayLiteral("{}");
        }
        if (post && controller == "ExportPDF") {
            requestFields_.addTo(parameters);
            exportPDF();
            return QByteArrayLiteral("{}");
        }
        if (!post && method != "GET")
            return QByteArray();

        if (!framix::request::isExpressionName(controller) ||
            !framix::request::isExpressionName(action)) {
            deferError(QStringLiteral("Framix::parseUrl: invalid request"));
            return QByteArray();
        }
        kadro::Property result = copy.executeExpression(kadro::String(expression.c_str()));
        const kadro::String text = result.value().toString();
        const QByteArray reply(text.str().data(), static_cast<int>(text.str().size()));
        if (debug)
            writeRequestDebugFiles(reply, url, data);
        return reply;
    } catch (const kadro::Exception& exception) {
        deferError(QString::fromUtf8(exception.what()));
        return QByteArrayLiteral("{\"error\":\"KADRO exception\"}");
    }
}

void Framix::writeRequestDebugFiles(const QByteArray& reply, const QByteArray& url,
                                    const QByteArray& data)
{
    qDebug("[dbg] Framix::route: result: %i bytes", reply.size());
    framix::request::writeDebugFile(framix::request::resultFileName(), reply,
                                    framix::request::DebugFileMode::Replace);
    framix::request::writeDebugFile(framix::request::curlScriptFileName(),
                                    '\n' + framix::request::curlCommandLine(data, url),
                                    framix::request::DebugFileMode::Append);
}

void Framix::syncControlHandle()
{
    kadro::Property* bound = boundProperty(handle());
    if (!bound) {
        deferError(QStringLiteral(
            "{\"error\":\"Framix::syncControlHandle: unable to sync control handle\"}"));
        return;
    }
    if (bound->positioned()) {
        const std::int64_t loid = bound->instanceLoid();
        // Rebuilt only when the instance changed: this runs on every request.
        if (parentLoidParameter.isEmpty() || loid != parentLoid_) {
            parentLoidParameter = parentLoidPrefix + kadro::String(loid).data();
            parentLoid_ = loid;
        }
    } else {
        parentLoidParameter.clear();
    }
    const kadro::String path = bound->hierarchyPath();
    // An unchanged binding, the usual case, needs no copy of the path.
    const std::string& pathText = path.str();
    if (uint(initialPath.size()) == pathText.size() &&
        std::memcmp(initialPath.constData(), pathText.data(), pathText.size()) == 0)
        return;
    const QByteArray current(path.data());
    if (framix::request::checkBinding(current, initialPath) ==
        framix::request::BindingCheck::OutOfSync) {
        qDebug("control handle out of sync, missed filldata?");
        qDebug("current: %s\ninitial: %s", current.constData(), initialPath.constData());
    }
}
