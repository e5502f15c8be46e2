// The online stand-in's statistics file ("stats.json"), read at start-up.
#include "OnlineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::startOnlineOn("stats.json", data, size);
}
