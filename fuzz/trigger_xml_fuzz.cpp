// Particle triggers in their XML form: the reader, then the emitters made
// from what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TriggerFuzz.h"
#include "qx/engine/particles/TriggerFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& files = fuzzing::triggerWorld();
    files.addFile("in.xml", std::string(reinterpret_cast<const char*>(data), size));
    qx::engine::particles::TriggerData trigger;
    if (qx::engine::particles::readTriggerXmlFile("in.xml", qx::fs::DATA_FILE_SYSTEM, trigger))
        fuzzing::runTrigger(trigger);
    return 0;
}
