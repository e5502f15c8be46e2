#pragma once
// Captures the call stack of the thread that hands in an assertion and names
// its frames (function, source file, line) from the debug information of the
// loaded modules.
#include <cstdint>
#include <string>
#include <vector>

namespace qx::assert {

struct StackFrame {
    std::string symbol;
    std::string file; // empty when the frame has no line information
    int line = 0;
};

// A loaded module: `base` is its load bias.
struct ModuleInfo {
    std::string name;
    std::string path;
    std::uintptr_t base = 0;
    std::uint32_t size = 0;
};

class ExceptionHandler {
public:
    static constexpr int maxFrames = 20;

    ExceptionHandler();
    virtual ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    // Records the program path and up to maxFrames frames of the calling
    // thread, starting below the library's own frames. Always 1.
    int captureStack();

    const char* getProgramPath() const { return programPath_.c_str(); }
    std::vector<StackFrame>::const_iterator framesBegin() const { return frames_.begin(); }
    std::vector<StackFrame>::const_iterator framesEnd() const { return frames_.end(); }
    void clear();

    // The modules of this process with a file behind them.
    static bool listModules(std::vector<ModuleInfo>& modules);

private:
    void symbolize(const std::vector<std::uintptr_t>& addresses);

    std::string programPath_;
    std::vector<StackFrame> frames_;
    const void* ownModule_ = nullptr;
};

} // namespace qx::assert
