// Preloaded into a proxy that resolves the names it is asked for with the C library: every name
// under ".example" becomes 127.0.0.1, so that a transfer addressed to such a name can only arrive
// through that proxy, and nothing leaves the machine.
#include <dlfcn.h>
#include <netdb.h>

#include <cstring>

namespace {

using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// Looked up when the library loads: the proxy's threads have stacks too small for dlsym.
const auto nextResolver = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));

bool isExampleName(const char* node)
{
    static const char suffix[] = ".example";
    const std::size_t length = node ? std::strlen(node) : 0;
    const std::size_t suffixLength = sizeof suffix - 1;
    return length > suffixLength && std::strcmp(node + length - suffixLength, suffix) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result)
{
    return nextResolver(isExampleName(node) ? "127.0.0.1" : node, service, hints, result);
}
