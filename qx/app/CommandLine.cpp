/*
 * Parses "name value" options into a map from name to value. parse, parseArguments and parseText
 * each build an argument list and pass it to parseList, and the getters read the values back. When
 * an option is absent or does not read whole, the getters yield an empty string, 0 or false.
 * getCommandLine prefers the running application's options over the process's own.
 */
#include "qx/app/CommandLine.h"

#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

#include "qx/app/Application.h"

namespace qx::app {

namespace {

// Whole-text number reads in the "C" locale: leading blanks are skipped,
// anything left over fails.
template <typename T> bool readWhole(const std::string& text, T& out) {
    std::istringstream in(text);
    // The classic locale fixes '.' as the decimal separator. The peek check makes trailing text
    // fail, so "42" and " 42" read, but "42 " and "42x" do not.
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    if (in.fail()) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    out = value;
    return true;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
}

} // namespace

CommandLine CommandLine::parseList(const std::vector<std::string>& arguments,
                                   const std::string& prefix) {
    CommandLine result;
    // Index 0 is the program name and is never read as an option; parseText's first piece is
    // skipped the same way.
    if (arguments.size() < 2) return result;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!startsWith(arg, prefix)) continue;
        std::string name = arg.substr(prefix.size());
        std::string value;
        // A following argument becomes the value unless it is itself prefixed. For example, game
        // --width 1280 --windowed --fps 60 gives width=1280, windowed="" and fps=60, and a
        // repeated name keeps its last value.
        if (i + 1 < arguments.size() && !startsWith(arguments[i + 1], prefix)) {
            value = arguments[i + 1];
            ++i;
        }
        result.options[name] = value;
    }
    return result;
}

CommandLine CommandLine::parse(const std::string& prefix) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return CommandLine();
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Each argument in the file ends with a NUL; a final piece without one is still kept.
    if (!current.empty()) arguments.push_back(current);
    return parseList(arguments, prefix);
}

CommandLine CommandLine::parseArguments(s32 count, const char* const* arguments,
                                        const std::string& prefix) {
    std::vector<std::string> list;
    for (s32 i = 0; i < count && arguments; ++i)
        list.emplace_back(arguments[i] ? arguments[i] : "");
    return parseList(list, prefix);
}

CommandLine CommandLine::parseText(const char* text, const std::string& prefix) {
    std::vector<std::string> list;
    std::string current;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ') {
            if (!current.empty()) list.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) list.push_back(current);
    return parseList(list, prefix);
}

bool CommandLine::hasOption(const std::string& name) const { return options.count(name) != 0; }

std::string CommandLine::getString(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}

f32 CommandLine::getReal(const std::string& name) const {
    f32 value = 0.0f;
    return readWhole(getString(name), value) ? value : 0.0f;
}

s32 CommandLine::getInteger(const std::string& name) const {
    const std::string text = getString(name);
    if (text.find('.') != std::string::npos) return 0;
    s64 value = 0;
    if (!readWhole(text, value)) return 0;
    // Values outside the 32-bit range, such as 3000000000, give 0 rather than wrapping.
    if (value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<s32>(value);
}

bool CommandLine::getBool(const std::string& name) const {
    const std::string text = getString(name);
    // Only the exact text "true" counts, so a flag given without a value reads false here even
    // though hasOption sees it.
    return text == "true";
}

void CommandLine::keepOnly(const std::vector<std::string>& names) {
    std::map<std::string, std::string> kept;
    for (const std::string& name : names) {
        auto it = options.find(name);
        if (it != options.end()) kept[name] = it->second;
    }
    options.swap(kept);
}

CommandLine getCommandLine() {
    if (Application* app = Application::getInstance()) return app->getCommandLine();
    // Without an application, the process arguments are read again on every call.
    static CommandLine processOptions;
    processOptions = CommandLine::parse("--");
    return processOptions;
}

} // namespace qx::app
