/*
 * Keeps one process-wide map from controller kind to its action-to-codes bindings, fills it from
 * "keybindings" XML files, and lets callers read or replace one kind at a time. loadKeyBindings
 * walks each action's key elements and turns each key's code text into a byte with parseKeyCode.
 * It appends that byte under the key's own controller attribute, so one action can gain codes for
 * several kinds.
 */
#include "qx/input/KeyBindings.h"

#include <utility>

#include "qx/fs/FileFunctions.h"
#include "qx/str/StringUtils.h"
#include "qx/xml/XmlDocument.h"

namespace qx::input {

namespace {

// A function-local static, so the table is built on first use, whatever order other statics start
// in.
std::map<std::string, KeyBindings>& table() {
    static std::map<std::string, KeyBindings> bindings;
    return bindings;
}

struct VirtualKey {
    const char* name;
    u8 code;
};

// Multi-character code names; any name not listed maps to 0.
constexpr VirtualKey kVirtualKeys[] = {
    {"VK_TAB", 9},          {"VK_BACK", 8},         {"VK_CLEAR", 12},       {"VK_RETURN", 13},
    {"VK_SHIFT", 16},       {"VK_CONTROL", 17},     {"VK_PAUSE", 19},       {"VK_ESCAPE", 27},
    {"VK_SPACE", 32},       {"VK_PRIOR", 33},       {"VK_NEXT", 34},        {"VK_END", 35},
    {"VK_HOME", 36},        {"VK_LEFT", 37},        {"VK_UP", 38},          {"VK_RIGHT", 39},
    {"VK_DOWN", 40},        {"VK_INSERT", 45},      {"VK_DELETE", 46},      {"VK_OEM_1", 186},
    {"VK_OEM_PLUS", 187},   {"VK_OEM_COMMA", 188},  {"VK_OEM_MINUS", 189},  {"VK_OEM_PERIOD", 190},
    {"VK_OEM_2", 191},      {"VK_OEM_3", 192},      {"VK_OEM_4", 219},      {"VK_OEM_5", 220},
    {"VK_OEM_6", 221},      {"VK_OEM_7", 222},
};

} // namespace

u8 parseKeyCode(const std::string& controller, const std::string& code) {
    if (controller != "keyboard")
        return 0;
    if (code.size() == 1)
        return static_cast<u8>(str::toUpper(code)[0]);
    for (const VirtualKey& key : kVirtualKeys)
        if (code == key.name)
            return key.code;
    return 0;
}

bool loadKeyBindings(const std::string& path) {
    xml::XmlDocument document(path, fs::DATA_FILE_SYSTEM); // names a missing file
    const xml::XmlNode* root = document.getRoot();
    if (!root || root->name != "keybindings")
        return false;
    for (const xml::XmlNode* action = root->getChild("action"); action; action = action->nextSibling) {
        const std::string& name = action->getAttribute("name");
        for (const xml::XmlNode* key = action->getChild("key"); key; key = key->nextSibling) {
            const std::string& controller = key->getAttribute("controller");
            // operator[] creates the controller and action entries the first time they are seen; a
            // code that does not parse is still appended, as 0.
            table()[controller][name].push_back(parseKeyCode(controller, key->getAttribute("code")));
        }
    }
    return true;
}

const KeyBindings& getKeyBindings(const std::string& controller) {
    // Returned for unknown kinds so callers always get a reference; it is never filled.
    static const KeyBindings empty;
    auto it = table().find(controller);
    return it == table().end() ? empty : it->second;
}

void setKeyBindings(const std::string& controller, const KeyBindings& bindings) {
    table()[controller] = bindings;
}

} // namespace qx::input
