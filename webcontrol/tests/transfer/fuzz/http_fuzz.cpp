// libFuzzer harness: an answer head taken line by line, as libcurl hands the lines over, must
// keep within its bounds whatever the lines are, and never report a head complete that has no
// final status.
#include <cstdint>
#include <cstdlib>

#include "transfer/ResponseHead.h"

namespace {

using framix::transfer::ResponseHead;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    ResponseHead head;
    qint64 taken = 0;
    int start = 0;
    while (start < input.size()) {
        int end = input.indexOf('\n', start);
        end = end < 0 ? input.size() : end + 1;
        const bool accepted = head.take(input.mid(start, end - start));
        taken += end - start;
        start = end;
        if (!accepted) {
            require(head.failure() != nullptr);
            require(!head.take("X: y\r\n"));
            break;
        }
        require(!head.complete() || (head.status() >= 200 && head.status() <= 999));
        int fieldBytes = 0;
        for (const auto& field : head.fields())
            fieldBytes += field.first.size() + field.second.size();
        require(fieldBytes <= ResponseHead::maximumHeadSize);
    }
    require(head.failure() || taken == input.size());
    return 0;
}
