#pragma once
// Command-line options: "--name value" pairs from the process arguments.
#include <map>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace qx::app {

class CommandLine {
public:
    // The process's own arguments (from /proc/self/cmdline); empty when
    // they cannot be read.
    static CommandLine parse(const std::string& prefix);
    static CommandLine parseArguments(s32 count, const char* const* arguments,
                                      const std::string& prefix);
    // Splits the text at single spaces (empty pieces dropped).
    static CommandLine parseText(const char* text, const std::string& prefix);
    static CommandLine parseList(const std::vector<std::string>& arguments,
                                 const std::string& prefix);

    bool hasOption(const std::string& name) const;
    std::string getString(const std::string& name) const;
    f32 getReal(const std::string& name) const;
    s32 getInteger(const std::string& name) const;
    bool getBool(const std::string& name) const;

    // Keeps only those of the listed options that were given.
    void keepOnly(const std::vector<std::string>& names);

    const std::map<std::string, std::string>& getOptions() const { return options; }

private:
    std::map<std::string, std::string> options;
};

// The running application's options, or else the process's own with "--".
CommandLine getCommandLine();

} // namespace qx::app
