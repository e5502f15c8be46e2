// The online stand-in's settings file ("online_settings.json"), read at start-up.
#include "OnlineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::startOnlineOn("online_settings.json", data, size);
}
