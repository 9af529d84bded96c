/*
 * Declares the Windows implementation of the Platform interface. The class holds no data:
 * directory and environment live in the process itself, so the order of changeDirectory,
 * setEnvironment and startAndWait decides what a child inherits.
 */
#pragma once

#include <string>

#include "Platform.h"

namespace tavesk {

// The launcher's Windows API calls, in their 8-bit (ANSI) forms.
class Win32Platform : public Platform
{
public:
    std::string commandLine() override;
    unsigned long defaultLocale() override;
    std::string modulePath() override;
    std::string absolutePath(const std::string& path) override;
    char separator() const override { return '\\'; }
    bool changeDirectory(const std::string& directory) override;
    void setEnvironment(const std::string& name, const std::string& value) override;
    bool startAndWait(const std::string& program, const std::vector<std::string>& argv) override;
    void messageBox(const std::string& text, const std::string& caption) override;
};

}  // namespace tavesk
