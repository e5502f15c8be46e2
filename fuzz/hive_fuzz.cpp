// Configuration hives (".bcfg"): the tables and namespace tree, then typed
// lookups through it.
#include "fuzz/FuzzSupport.h"
#include "qx/cfg/ConfigHive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto hive = qx::cfg::ConfigHive::load(qx::fuzz::putInput("in.bcfg", data, size));
    if (!hive) return 0;
    for (const char* path : {"root.a", "root.ns.name", "pib.game.speed", "a", ""}) {
        hive->getString(hive->getStringHandle(path));
        hive->getReal(hive->getRealHandle(path));
        hive->getInteger(hive->getIntegerHandle(path));
        hive->getBool(hive->getBoolHandle(path));
    }
    return 0;
}
