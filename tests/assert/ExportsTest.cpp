// The library shows nothing but its four C functions to the programs that
// load it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

// Exactly these four names must be defined by the library, with none missing and none extra.
const std::set<std::string> exports = {"HandleAssert", "IsAssertInIgnoreList", "SetBuildInfo", "SetParentWindow"};

// The symbols the file defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const char* path) {
    // elf_version must be called before elf_begin. Only SHT_DYNSYM sections are read, with the
    // entry count taken as section size divided by entry size. Undefined and local symbols are
    // skipped, so imported names do not count. Each name is read from the string table that
    // sh_link points to.
    std::set<std::string> names;
    elf_version(EV_CURRENT);
    const int fd = open(path, O_RDONLY);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    for (Elf_Scn* section = nullptr; elf && (section = elf_nextscn(elf, section));) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header) || header.sh_type != SHT_DYNSYM)
            continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        for (size_t i = 0; data && i < header.sh_size / header.sh_entsize; ++i) {
            GElf_Sym sym;
            if (gelf_getsym(data, static_cast<int>(i), &sym) && sym.st_shndx != SHN_UNDEF &&
                GELF_ST_BIND(sym.st_info) != STB_LOCAL)
                names.insert(elf_strptr(elf, header.sh_link, sym.st_name));
        }
    }
    elf_end(elf);
    close(fd);
    return names;
}

TEST(AssertExports, OnlyTheFourFunctionsAreVisible) {
    void* library = dlopen(QX_ASSERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : exports)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // A C++ member function of the library must not be found by name, which shows the library's
    // classes stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN2qx6assert16ExceptionHandler12captureStackEv"), nullptr);
    dlclose(library);

    // Comparing the sets catches both extra exports and missing ones.
    EXPECT_EQ(definedDynamicSymbols(QX_ASSERT_LIBRARY), exports);
}

} // namespace
