// Test helpers: watching libxml2 free nodes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace arborn::testing {

// Records every node libxml2 frees while it exists, as (type, name).
class FreeLog
{
public:
    FreeLog();
    ~FreeLog();
    FreeLog(const FreeLog&) = delete;
    FreeLog& operator=(const FreeLog&) = delete;

    // How many nodes of the type (and name, when given) were freed.
    int count(int type, const std::string& name = std::string()) const;

    std::vector<std::pair<int, std::string>> freed;
};

}  // namespace arborn::testing
