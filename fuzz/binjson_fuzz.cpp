// The binary JSON container of saves: signature, version, compressed and
// inverted text, check value; then the JSON text itself.
#include "fuzz/FuzzSupport.h"
#include "qx/json/BinaryJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = qx::fs;
    const std::string path = qx::fuzz::putInput("in.sav", data, size);
    fs::FilePtr file = fs::open(path, fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    Json::Value value;
    if (qx::json::loadBinaryJson(&value, file, "PIBW", 4, 1)) {
        qx::code::ErrorStatus status;
        qx::json::readU32(value, "a", &status);
        qx::json::readString(value, "b", &status);
        qx::json::readU64(value, "c", &status);
        qx::json::readObject(value, "d", &status);
    }
    return 0;
}
