/*
 * Parses the text file a recording child leaves behind into a Record, line by line; the result is
 * empty only when the file cannot be opened.
 */
#include "Record.h"

#include <fstream>

namespace tavesk::testing {

std::optional<Record> readRecord(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Record record;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const bool isEnv = line.rfind("env:", 0) == 0;
        const std::string entry = isEnv ? line.substr(4) : line;
        // Only the first '=' splits, so "env:A=b=c" gives A the value "b=c". A line without one
        // becomes a key with an empty value.
        const std::size_t equals = entry.find('=');
        const std::string key = entry.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
        if (isEnv) {
            record.env[key] = value;
        } else if (key == "arg") {
            record.args.push_back(value);
        } else {
            record.fields[key] = value;
        }
    }
    return record;
}

}  // namespace tavesk::testing
