// The "_extra.sav" file with its profile record.
#include "fuzz/ProgressFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    withoutSpots(putSave(pibwren::progress::getProfileBasePath(1) + "_extra.sav", data, size)).load();
    return 0;
}
