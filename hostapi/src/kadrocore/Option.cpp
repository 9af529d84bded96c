/*
 * Keeps named text settings in one map for the whole process; an Option holds just a name and
 * looks its value up at each toString call, so later changes show.
 */
#include <map>

#include "kadrocore/kadro.h"

namespace kadro {
namespace {

std::map<std::string, std::string>& settings()
{
    static std::map<std::string, std::string> values;
    return values;
}

}  // namespace

Option::Option(String optionName) : name(std::move(optionName)) {}

String Option::toString() const
{
    auto found = settings().find(name.str());
    // A name that is not set reads the same as one set to empty text.
    return found == settings().end() ? String() : String(found->second.c_str());
}

void Option::set(const String& name, const String& value)
{
    settings()[name.str()] = value.str();
}

void Option::unset(const String& name)
{
    settings().erase(name.str());
}

}  // namespace kadro
