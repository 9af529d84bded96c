#include "parserUses.h"

#include <arborn/arborn.h>
#include <libxml/parser.h>

#include <atomic>
#include <mutex>

namespace {

// Documents and callers (Parser::aquire) count apart, so that a caller's release without a
// matching aquire cannot take away a use that a living document holds.
std::mutex usesMutex;
std::int32_t documentUses = 0;
std::int32_t callerUses = 0;
std::atomic<std::int32_t> totalUses{0};

// Called with the mutex held before a new use: libxml2's initialisation is not safe against
// itself on two threads, so the first use makes it here, in turn with every clean-up.
void starting()
{
    if (documentUses == 0 && callerUses == 0) {
        xmlInitParser();
    }
}

// Called with the mutex held: a thread that starts a document waits until the clean-up is over.
void changed()
{
    totalUses.store(documentUses + callerUses, std::memory_order_relaxed);
    if (documentUses == 0 && callerUses == 0) {
        xmlCleanupParser();
    }
}

}  // namespace

void Parser::aquire()
{
    std::lock_guard<std::mutex> lock(usesMutex);
    starting();
    ++callerUses;
    changed();
}

void Parser::release()
{
    std::lock_guard<std::mutex> lock(usesMutex);
    if (callerUses == 0) {
        return;
    }
    --callerUses;
    changed();
}

std::int32_t Parser::uses()
{
    return totalUses.load(std::memory_order_relaxed);
}

namespace arborn {

void documentTakesParser()
{
    std::lock_guard<std::mutex> lock(usesMutex);
    starting();
    ++documentUses;
    changed();
}

void documentGivesParserBack()
{
    std::lock_guard<std::mutex> lock(usesMutex);
    if (documentUses > 0) {
        --documentUses;
        changed();
    }
}

}  // namespace arborn
