#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavesk::testing {

// What a recording child wrote about itself: "key=value" lines, "arg=" once per argument and
// "env:NAME=VALUE" once per variable.
struct Record
{
    std::map<std::string, std::string> fields;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

std::optional<Record> readRecord(const std::filesystem::path& path);

}  // namespace tavesk::testing
