// Network messages: the received bytes are checked, unscrambled and their
// text read, with the configured seeds of the data folder's settings.
#include <cstddef>
#include <cstdint>

#include "pibwren/online/Network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The seeds of data/config/config.hive, which the seed inputs use.
    pibwren::online::handleMessage(data, size, 1297303367u, 1415936116u);
    return 0;
}
