// libFuzzer harness: arbitrary script input through parsing, renderings, header option, binding
// check and the curl replay line, checking the properties the router relies on.
#include <cstdint>
#include <cstdlib>

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include "request/Binding.h"
#include "request/DebugOutput.h"
#include "request/RequestOptions.h"
#include "request/RequestParsing.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool cleanUtf8(const QByteArray& text)
{
    return !text.contains('\0') && QString::fromUtf8(text).toUtf8() == text;
}

// Reads one shell word made of single-quoted runs and \' escapes from pos; what sh would pass.
QByteArray readQuotedWord(const QByteArray& line, int& pos)
{
    QByteArray word;
    while (pos < line.size() && line.at(pos) != ' ') {
        if (line.at(pos) == '\'') {
            const int close = line.indexOf('\'', pos + 1);
            require(close > pos);
            word.append(line.mid(pos + 1, close - pos - 1));
            pos = close + 1;
        } else {
            require(line.mid(pos, 2) == "\\'");
            word.append('\'');
            pos += 2;
        }
    }
    return word;
}

void expectText(const QByteArray& line, int& pos, const QByteArray& text)
{
    require(line.mid(pos, text.size()) == text);
    pos += text.size();
}

void checkCurlLine(const QByteArray& data, const QByteArray& url)
{
    const QByteArray line = fmxrequest::curlCommandLine(data, url);
    const auto upToZero = [](const QByteArray& text) {
        const int zero = text.indexOf('\0');
        return zero < 0 ? text : text.left(zero);
    };
    int pos = 0;
    expectText(line, pos, "curl --data-raw ");
    require(readQuotedWord(line, pos) == QByteArray(upToZero(data)).replace('\n', "\\n"));
    expectText(line, pos, " --url \"$HOST\"");
    require(readQuotedWord(line, pos) == upToZero(url));
    expectText(line, pos, " -o \"/tmp/fmx_curl_$PID.out\"");
    require(pos == line.size());
}

void checkRenderings(const fmxrequest::ParameterMap& parameters)
{
    const int elements = 2 * parameters.size() + 1;
    require(fmxrequest::hostParameterText(parameters, QByteArray()).split(',').size() == elements);
    require(fmxrequest::urlParameterText(parameters, QByteArray()).split('/').size() == elements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider input(bytes, size);
    const std::string urlText = input.ConsumeRandomLengthString(4096);
    const std::string dataText = input.ConsumeRandomLengthString(4096);
    const QByteArray url(urlText.data(), static_cast<int>(urlText.size()));
    const QByteArray data(dataText.data(), static_cast<int>(dataText.size()));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray other(rest.data(), static_cast<int>(rest.size()));

    QByteArray controller, action, body = data;
    fmxrequest::ParameterMap parameters;
    const bool complete = fmxrequest::parseUrl(url, controller, action, parameters);
    require(complete == (!controller.isEmpty() && !action.isEmpty()));
    require(!controller.contains('/') && controller != "app" && action != "app");
    fmxrequest::parseData(data, parameters, body);
    require(data.endsWith(body));
    require(body.isEmpty() || body.startsWith('\n') || body.startsWith("\r\n"));
    for (const QByteArray& value : parameters)
        require(cleanUtf8(value));
    checkRenderings(parameters);

    require(cleanUtf8(fmxrequest::urldecode(other)));
    checkCurlLine(data, url);

    QString name, value;
    const QString header = QString::fromUtf8(other);
    if (fmxrequest::splitHeaderOption(header, name, value))
        require(!name.isEmpty() && !name.contains(QStringLiteral(": ")) &&
                name + QStringLiteral(": ") + value == header);

    QByteArray initial = other;
    const fmxrequest::BindingCheck check = fmxrequest::checkBinding(url, initial);
    require(check == fmxrequest::BindingCheck::Adopted ? (other.isEmpty() && initial == url)
                                                       : initial == other);
    return 0;
}
