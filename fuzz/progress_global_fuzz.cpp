// The shared record "global/global.sav".
#include "fuzz/ProgressFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pibwren::progress::GlobalRecord record;
    record.path = pibwren::utils::getSaveRoot() + "global/global.sav";
    // The input is written to the record's own path first, so read finds it there.
    putSave(record.path, data, size);
    record.read();
    return 0;
}
