// Localisation sheets (".loc"): the language list, then the texts of each
// language the sheet offers.
#include "fuzz/FuzzSupport.h"
#include "qx/loc/LocStr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::loc::LocStr sheet(qx::fuzz::putInput("in.loc", data, size), "en", true);
    for (const char* language : {"de", "fr", "en"}) {
        sheet.setLanguage(language);
        sheet.getString("title");
        sheet.getStringByIndex(0);
        sheet.getStringByIndex(1);
        sheet.getStringByHash(5);
    }
    return 0;
}
