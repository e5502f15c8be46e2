/*
 * Captures return addresses with backtrace and drops the frames that belong to this library. It
 * then turns the rest into symbol, file and line through elfutils' libdwfl, which is fed the
 * modules listed by dl_iterate_phdr. The constructor records which module holds this code, and
 * captureStack uses that to find where the caller's frames begin. Each capture clears the previous
 * path and frames, so the getters reflect only the last capture.
 */
#include "assert/ExceptionHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace qx::assert {

namespace {

// Frames above the caller's: the capture, the export and any interceptor that
// wraps backtrace() (sanitizer builds).
constexpr int spareFrames = 16;

std::string readProgramPath() {
    // readlink adds no terminator, so the string is cut to the returned length. A failure (-1)
    // leaves it empty.
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
}

// dli_fbase is the load address of the module that contains the address; null when dladdr finds
// none.
const void* moduleOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::string demangle(const char* name) {
    int status = 0;
    // Names that are not mangled, such as C functions, fail with a nonzero status and keep their
    // raw form. The demangler's buffer is freed in either case.
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && plain ? plain : name;
    std::free(plain);
    return result;
}

// Callback for dl_iterate_phdr. Returning 0 keeps the walk going over every module.
int addModule(dl_phdr_info* info, size_t, void* data) {
    auto& modules = *static_cast<std::vector<ModuleInfo>*>(data);
    ModuleInfo module;
    // The program itself comes unnamed; names without a folder (the vDSO)
    // have no file to read.
    module.path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : readProgramPath();
    if (module.path.find('/') == std::string::npos)
        return 0;
    module.name = module.path.substr(module.path.rfind('/') + 1);
    module.base = info->dlpi_addr;
    // low starts at the largest address, so the first PT_LOAD segment sets it. A module without
    // such a segment keeps high at 0 and gets size 0.
    ElfW(Addr) low = ~ElfW(Addr)(0), high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        low = std::min(low, ph.p_vaddr);
        // Segments at 0x0 of size 0x1000 and at 0x2000 of size 0x500 give low 0, high 0x2500, so
        // the size is 0x2500.
        high = std::max(high, ph.p_vaddr + ph.p_memsz);
    }
    module.size = high > low ? static_cast<std::uint32_t>(high - low) : 0;
    modules.push_back(std::move(module));
    return 0;
}

} // namespace

ExceptionHandler::ExceptionHandler() {
    // The module that contains moduleOf itself is this library's module.
    ownModule_ = moduleOf(reinterpret_cast<const void*>(&moduleOf));
}

ExceptionHandler::~ExceptionHandler() { clear(); }

void ExceptionHandler::clear() {
    programPath_.clear();
    frames_.clear();
}

bool ExceptionHandler::listModules(std::vector<ModuleInfo>& modules) {
    const size_t before = modules.size();
    dl_iterate_phdr(addModule, &modules);
    // True only when at least one module was added.
    return modules.size() > before;
}

int ExceptionHandler::captureStack() {
    clear();
    programPath_ = readProgramPath();

    // The extra room means that after the library's own frames are skipped, up to maxFrames caller
    // frames can still remain.
    void* raw[maxFrames + spareFrames];
    const int count = backtrace(raw, maxFrames + spareFrames);
    // The caller's frames start below the last of the library's own.
    int first = 0;
    // First skips the frames outside the library (backtrace and any interceptor), then the
    // library's own frames; what follows belongs to the caller.
    while (first < count && moduleOf(raw[first]) != ownModule_)
        ++first;
    while (first < count && moduleOf(raw[first]) == ownModule_)
        ++first;
    // When no caller frame is found, the whole stack is kept rather than none.
    if (first == count)
        first = 0;

    std::vector<std::uintptr_t> addresses;
    // Keeps at most maxFrames addresses: 36 captured with first at 5 leaves 31, of which 20 are
    // kept.
    for (int i = first; i < count && addresses.size() < static_cast<size_t>(maxFrames); ++i)
        addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[i]));
    symbolize(addresses);
    return 1;
}

void ExceptionHandler::symbolize(const std::vector<std::uintptr_t>& addresses) {
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = dwfl_offline_section_address,
        .debuginfo_path = nullptr,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        std::vector<ModuleInfo> modules;
        listModules(modules);
        dwfl_report_begin(dwfl);
        for (const ModuleInfo& module : modules)
            dwfl_report_elf(dwfl, module.name.c_str(), module.path.c_str(), -1, module.base, true);
        dwfl_report_end(dwfl, nullptr, nullptr);
    }

    for (const std::uintptr_t address : addresses) {
        // A return address points past the call; its line is the call's.
        const Dwarf_Addr pc = address - 1;
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, pc) : nullptr;
        GElf_Off offset = 0;
        GElf_Sym sym;
        const char* name =
            module ? dwfl_module_addrinfo(module, pc, &offset, &sym, nullptr, nullptr, nullptr) : nullptr;
        if (!name) {
            frames_.push_back({"????", "", 0});
            continue;
        }
        // line first holds the offset from the symbol's start. It is replaced below when source
        // line information exists.
        StackFrame frame{demangle(name), "", static_cast<int>(offset)};
        int line = 0;
        Dwfl_Line* source = dwfl_module_getsrc(module, pc);
        const char* file = source ? dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr) : nullptr;
        if (file && line > 0) {
            frame.file = file;
            frame.line = line;
        }
        frames_.push_back(std::move(frame));
    }
    // Releases the session; the frames already hold their own std::string copies of every name.
    if (dwfl)
        dwfl_end(dwfl);
}

} // namespace qx::assert
