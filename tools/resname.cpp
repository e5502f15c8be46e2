// Prints where the engine looks for a resource: its AssetID (name hash and
// namespace hash), the file name and the path below the data folder.
//
//   resname [--type EXT] [--lang CODE] [--path] NAME NAMESPACE
//
// EXT is an extension ("etx", ".fxo") or a type number 0-8. NAMESPACE is
// dotted ("fx.shaders"); its folder is the namespace with '.' turned into
// '/', as "namespace.txt" maps it; an empty namespace lies in the root.
// --lang also prints the localised copy's path below "lang/CODE/".
// --path prints only the path, for scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/engine/resource/FileUtils.h"
#include "qx/str/StringUtils.h"

using qx::engine::AssetID;
using qx::engine::FileType;
using qx::engine::FileUtils;

namespace {

int usage() {
    std::fprintf(stderr, "usage: resname [--type EXT] [--lang CODE] [--path] NAME NAMESPACE\n"
                         "  EXT: eso etx ean ema esc elr eft epl fxo, or 0-8\n");
    return 2;
}

bool parseType(std::string text, s32& type) {
    if (!text.empty() && text[0] == '.')
        text.erase(0, 1);
    for (s32 i = 0; i <= 8; ++i) {
        const std::string ext = qx::engine::getFileTypeExtension(static_cast<FileType>(i)) + 1;
        if (text == ext || text == std::to_string(i)) {
            type = i;
            return true;
        }
    }
    return false;
}

std::string folderOf(const std::string& dotted) {
    if (dotted.empty())
        return {};
    std::string folder = dotted;
    qx::str::replaceAll(folder, ".", "/");
    return folder + "/";
}

} // namespace

int main(int argc, char** argv) {
    s32 type = -1;
    std::string lang;
    bool pathOnly = false;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--type" && i + 1 < argc) {
            if (!parseType(argv[++i], type)) {
                std::fprintf(stderr, "resname: unknown type '%s'\n", argv[i]);
                return usage();
            }
        } else if (arg == "--lang" && i + 1 < argc) {
            lang = argv[++i];
        } else if (arg == "--path") {
            pathOnly = true;
        } else if (arg.rfind("--", 0) == 0 || count == 2) {
            return usage();
        } else {
            positional[count++] = arg;
        }
    }
    if (count != 2)
        return usage();

    const std::string& name = positional[0];
    const std::string& space = positional[1];
    const FileType fileType = static_cast<FileType>(type);
    const AssetID id(name, space);
    const std::string fileName = id.toString() + qx::engine::getFileTypeExtension(fileType);
    const std::string path = folderOf(space) + fileName;
    if (pathOnly) {
        std::printf("%s\n", path.c_str());
        return 0;
    }
    std::printf("name: %s\nnamespace: %s\n", name.c_str(), space.c_str());
    std::printf("name_hash: 0x%08X\nnamespace_hash: 0x%08X\n", id.nameHash, id.namespaceHash);
    std::printf("asset_id: %s\nfile: %s\npath: %s\n", id.toString().c_str(), fileName.c_str(), path.c_str());
    if (!lang.empty()) {
        // Localised copies keep the name hash; their namespace is their own dotted folder.
        const std::string folder = "lang/" + lang + "/" + folderOf(space);
        std::string dotted = folder;
        qx::str::replaceAll(dotted, "/", ".");
        while (!dotted.empty() && dotted.back() == '.')
            dotted.pop_back();
        const AssetID localised(id.nameHash, FileUtils::hash(dotted, FileUtils::NAMESPACE_TABLE));
        std::printf("lang_namespace: %s\nlang_path: %s%s%s\n", dotted.c_str(), folder.c_str(),
                    localised.toString().c_str(), qx::engine::getFileTypeExtension(fileType));
    }
    return 0;
}
