// libFuzzer harness: a server's answer read in arbitrary pieces must read exactly as in one piece
// (the socket decides the pieces, not the server), never yield more body than it was given, and
// end in a state that says why; a request head made of arbitrary URLs and headers must keep to
// its lines.
#include <cstdint>
#include <cstdlib>

#include <fuzzer/FuzzedDataProvider.h>

#include <QUrl>

#include "transfer/HttpRequestHead.h"
#include "transfer/HttpResponseReader.h"

namespace {

using framix::transfer::HttpResponseReader;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome
{
    HttpResponseReader::State state;
    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

Outcome readAll(const QByteArray& answer, const QList<int>& cuts, bool ends)
{
    HttpResponseReader reader;
    QByteArray body;
    int at = 0;
    for (int cut : cuts) {
        reader.read(answer.mid(at, cut), body);
        at += cut;
    }
    reader.read(answer.mid(at), body);
    if (ends)
        reader.endOfStream();
    require(reader.state() != HttpResponseReader::State::Failed || !reader.failure().isEmpty());
    require(body.size() <= answer.size());
    if (reader.state() == HttpResponseReader::State::Done)
        require(reader.head().status >= 200 && reader.head().status <= 999);
    return {reader.state(), reader.head().status, body, reader.head().headers};
}

void checkAnswer(FuzzedDataProvider& input)
{
    const bool ends = input.ConsumeBool();
    QList<int> cuts;
    const int pieces = input.ConsumeIntegralInRange(0, 16);
    for (int i = 0; i < pieces; ++i)
        cuts << input.ConsumeIntegralInRange(0, 64);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray answer(rest.data(), int(rest.size()));
    const Outcome whole = readAll(answer, {}, ends);
    const Outcome cut = readAll(answer, cuts, ends);
    require(whole.state == cut.state);
    require(whole.status == cut.status);
    require(whole.body == cut.body);
    require(whole.headers == cut.headers);
}

// Every line of the head ends in CR LF and holds neither CR, LF nor NUL; the head frames its body
// with exactly one length.
void checkRequest(FuzzedDataProvider& input)
{
    const std::string url = input.ConsumeRandomLengthString(200);
    framix::transfer::HeaderList headers;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        const std::string name = input.ConsumeRandomLengthString(20);
        const std::string value = input.ConsumeRandomLengthString(40);
        headers.append({QByteArray(name.data(), int(name.size())),
                        QByteArray(value.data(), int(value.size()))});
    }
    const qint64 length = input.ConsumeIntegralInRange<qint64>(0, qint64(1) << 40);
    const QByteArray head = framix::transfer::requestHead(
        "PUT", QUrl(QString::fromUtf8(url.data(), int(url.size()))), headers, length);
    require(head.endsWith("\r\n\r\n"));
    const QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    int lengths = 0;
    for (const QByteArray& line : lines) {
        require(line.endsWith('\r') || &line == &lines.last());
        const QByteArray text = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        require(!text.contains('\r') && !text.contains('\0'));
        if (text.toLower().startsWith("content-length:"))
            ++lengths;
    }
    require(lengths == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        checkAnswer(input);
    else
        checkRequest(input);
    return 0;
}
