#pragma once

#include <string>
#include <vector>

#include "Platform.h"

namespace tavesk {

// The launcher's system calls on Linux: it behaves as the Windows launcher does, so that the same
// installation layout and plan work on both.
class PosixPlatform : public Platform
{
public:
    PosixPlatform(int argc, char** argv);

    std::string commandLine() override;
    unsigned long defaultLocale() override;
    std::string modulePath() override;
    std::string absolutePath(const std::string& path) override;
    char separator() const override { return '/'; }
    bool changeDirectory(const std::string& directory) override;
    void setEnvironment(const std::string& name, const std::string& value) override;
    bool startAndWait(const std::string& program, const std::vector<std::string>& argv) override;
    void messageBox(const std::string& text, const std::string& caption) override;

private:
    std::vector<std::string> arguments_;
};

}  // namespace tavesk
