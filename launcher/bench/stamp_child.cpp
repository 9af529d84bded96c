// The child for the start-up benchmark: writes the monotonic clock reading taken first thing in
// main (nanoseconds) to the file named by STAMP_FILE.
#include <time.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* target = std::getenv("STAMP_FILE");
    if (target == nullptr) {
        return 2;
    }
    FILE* out = std::fopen(target, "w");
    if (out == nullptr) {
        return 3;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(out);
    return 0;
}
