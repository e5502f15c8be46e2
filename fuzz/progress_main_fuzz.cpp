// The main progress file ".sav" of a profile.
#include "fuzz/ProgressFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    withoutSpots(putSave(pibwren::progress::getProfileBasePath(1) + ".sav", data, size)).load();
    return 0;
}
