// libFuzzer harness: arbitrary script input through parsing, renderings, header option, binding
// check and the curl replay line, checking the properties the router relies on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include "request/Binding.h"
#include "request/DebugOutput.h"
#include "request/RequestOptions.h"
#include "request/RequestParsing.h"

namespace {

// Aborts instead of returning a result because libFuzzer reports an abort as a crash and saves the
// input that led to it. Unlike assert, the check also runs in a build with NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// True when decoding to QString and encoding again changes nothing. A malformed byte such as 0xff
// decodes to U+FFFD and comes back as three other bytes, so the comparison fails.
bool cleanUtf8(const QByteArray& text)
{
    return !text.contains('\0') && QString::fromUtf8(text).toUtf8() == text;
}

// Reads one shell word made of single-quoted runs and \' escapes from pos; what sh would pass.
QByteArray readQuotedWord(const QByteArray& line, int& pos)
{
    QByteArray word;
    // Only a space outside quotes ends the word, as a quoted run is taken whole. The text
    // 'it'\''s' is read as the run it, an escaped quote and the run s, which gives it's.
    while (pos < line.size() && line.at(pos) != ' ') {
        if (line.at(pos) == '\'') {
            // indexOf gives -1 for a run that is never closed, which fails the next check. An
            // empty run '' has close at pos + 1 and adds nothing.
            const int close = line.indexOf('\'', pos + 1);
            require(close > pos);
            word.append(line.mid(pos + 1, close - pos - 1));
            pos = close + 1;
        } else {
            // Outside quotes nothing but \' is accepted, since the shell could give any other bare
            // character a meaning of its own.
            require(line.mid(pos, 2) == "\\'");
            word.append('\'');
            pos += 2;
        }
    }
    return word;
}

void expectText(const QByteArray& line, int& pos, const QByteArray& text)
{
    // Near the end of the line mid() returns fewer bytes, so a line cut short fails the comparison
    // rather than being read past its end.
    require(line.mid(pos, text.size()) == text);
    pos += text.size();
}

void checkCurlLine(const QByteArray& data, const QByteArray& url)
{
    const QByteArray line = framix::request::curlCommandLine(data, url);
    // Both arguments are expected to stop at their first zero byte, as a command-line word cannot
    // hold one.
    const auto upToZero = [](const QByteArray& text) {
        const int zero = text.indexOf('\0');
        return zero < 0 ? text : text.left(zero);
    };
    int pos = 0;
    expectText(line, pos, "curl --data-raw ");
    // Only the data has its newlines spelled as backslash and n, so the three bytes a, newline, b
    // become four characters. The URL below is expected with its newlines unchanged.
    require(readQuotedWord(line, pos) == QByteArray(upToZero(data)).replace('\n', "\\n"));
    // No space follows "$HOST", so the shell joins it and the quoted URL into one argument.
    expectText(line, pos, " --url \"$HOST\"");
    require(readQuotedWord(line, pos) == upToZero(url));
    expectText(line, pos, " -o \"/tmp/fmx_curl_$PID.out\"");
    require(pos == line.size());
}

int hexDigit(char c)
{
    static const char digits[] = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    // strchr also finds the terminating zero, so without the test of c a zero byte would count as
    // digit 16.
    const char* const hit = c ? std::strchr(digits, lower) : nullptr;
    return hit ? static_cast<int>(hit - digits) : -1;
}

// The plain model of value decoding the parser's shortcuts must agree with: decode every escape,
// cut at the first zero byte, then round-trip through QString.
QByteArray modelDecode(const QByteArray& text)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits within the text; otherwise the percent sign stays as it
        // is. %41%zz%4 becomes A%zz%4, and since output is not scanned again, %2541 becomes %41.
        if (text.at(i) == '%' && i + 2 < text.size() && hexDigit(text.at(i + 1)) >= 0 &&
            hexDigit(text.at(i + 2)) >= 0) {
            out.append(static_cast<char>(hexDigit(text.at(i + 1)) * 16 + hexDigit(text.at(i + 2))));
            i += 2;
        } else {
            out.append(text.at(i));
        }
    }
    // The cut comes after decoding, so an escaped zero ends the value just as a raw one does:
    // a%00b gives a.
    const int zero = out.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? out : out.left(zero)).toUtf8();
}

// The same parse done the plain way, by splitting.
framix::request::ParameterMap modelParameters(const QByteArray& url, const QByteArray& data)
{
    framix::request::ParameterMap parameters;
    QList<QByteArray> segments;
    // Empty segments and "app" are dropped wherever they stand, before pairs are formed.
    // /app/Ctl/act/id/7 leaves Ctl, act, id, 7.
    for (const QByteArray& segment : url.split('/')) {
        if (!segment.isEmpty() && segment != "app")
            segments.append(segment);
    }
    // The first two segments are not part of any pair, so i starts at the first value. In the
    // example above i = 3 stores id with 7; a last name without a value is ignored.
    for (int i = 3; i < segments.size(); i += 2)
        parameters.insert(segments.at(i - 1), modelDecode(segments.at(i)));
    // A "\r\n" anywhere wins over an earlier lone newline, which then belongs to the line. The
    // order of the two searches therefore decides where the parameters end.
    int lineEnd = data.indexOf("\r\n");
    if (lineEnd < 0)
        lineEnd = data.indexOf('\n');
    for (const QByteArray& piece : data.left(lineEnd < 0 ? data.size() : lineEnd).split('&')) {
        // The first equals sign splits the piece, so a=b=c gives a and b=c. A piece without one is
        // skipped, and only the value is decoded, not the name.
        const int equals = piece.indexOf('=');
        if (equals >= 0)
            parameters.insert(piece.left(equals), modelDecode(piece.mid(equals + 1)));
    }
    return parameters;
}

void checkRenderings(const framix::request::ParameterMap& parameters)
{
    // Two parameters must give four separators and so five pieces. A comma or slash left raw
    // inside a name or value would raise the count.
    const int elements = 2 * parameters.size() + 1;
    require(framix::request::hostParameterText(parameters, QByteArray()).split(',').size() ==
            elements);
    require(framix::request::urlParameterText(parameters, QByteArray()).split('/').size() ==
            elements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider input(bytes, size);
    const std::string urlText = input.ConsumeRandomLengthString(4096);
    const std::string dataText = input.ConsumeRandomLengthString(4096);
    // The sizes are passed along so that zero bytes inside the input reach the parsers.
    const QByteArray url(urlText.data(), static_cast<int>(urlText.size()));
    const QByteArray data(dataText.data(), static_cast<int>(dataText.size()));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray other(rest.data(), static_cast<int>(rest.size()));

    QByteArray controller, action, body = data;
    framix::request::ParameterMap parameters;
    const bool complete = framix::request::parseUrl(url, controller, action, parameters);
    require(complete == (!controller.isEmpty() && !action.isEmpty()));
    require(!controller.contains('/') && controller != "app" && action != "app");
    framix::request::parseData(data, parameters, body);
    // The body must be an unchanged tail of the data that still starts with its line end, or be
    // empty.
    require(data.endsWith(body));
    require(body.isEmpty() || body.startsWith('\n') || body.startsWith("\r\n"));
    for (const QByteArray& value : parameters)
        require(cleanUtf8(value));
    require(parameters == modelParameters(url, data));
    checkRenderings(parameters);

    // The router's list, kept from one input to the next as the control keeps it, says what the
    // map says.
    static framix::request::ParameterList list;
    // Because the list is reused, entries left over from an earlier input would show up as a
    // difference from the fresh map.
    QByteArray listController, listAction;
    require(list.parseUrl(url, listController, listAction) == complete);
    // parseData of the list returns the offset where the body starts instead of filling a byte
    // array.
    const QByteArray listBody = data.mid(list.parseData(data));
    require(listController == controller && listAction == action && listBody == body);
    std::string hostText;
    list.writeHostText(hostText, listBody, ",parent_loid,42");
    require(QByteArray::fromStdString(hostText) ==
            framix::request::hostParameterText(parameters, body, ",parent_loid,42"));
    require(list.urlText(listBody) == framix::request::urlParameterText(parameters, body));

    const QByteArray decoded = framix::request::urldecode(other);
    require(cleanUtf8(decoded) && decoded == modelDecode(other));
    checkCurlLine(data, url);

    QString name, value;
    const QString header = QString::fromUtf8(other);
    // Joining the parts must give the header back, and the name may not hold the separator, so the
    // split is at the first one: a: b: c gives a and b: c.
    if (framix::request::splitHeaderOption(header, name, value))
        require(!name.isEmpty() && !name.contains(QStringLiteral(": ")) &&
                name + QStringLiteral(": ") + value == header &&
                !header.contains(QLatin1Char('\r')) && !header.contains(QLatin1Char('\n')) &&
                !header.contains(QChar(0)));

    // checkBinding may change its second argument, so it gets a copy. Only an empty value may be
    // adopted, and it must then equal the URL; every other result must leave it alone.
    QByteArray initial = other;
    const framix::request::BindingCheck check = framix::request::checkBinding(url, initial);
    require(check == framix::request::BindingCheck::Adopted ? (other.isEmpty() && initial == url)
                                                            : initial == other);
    return 0;
}
