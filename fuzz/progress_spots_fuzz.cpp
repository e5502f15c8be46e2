// A spot file (a JSON save container).
#include "fuzz/ProgressFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    putSave(pibwren::progress::getProfileBasePath(1) + "_sunspots.sav", data, size).readSunSpots();
    return 0;
}
