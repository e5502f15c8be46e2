#pragma once
// The build's version (set by the frame from the application settings) and
// the engine's revision.
#include <string>

#include "qx/code/Types.h"

namespace qx::version {

void setVersion(s32 number, const std::string& text);
s32 getVersionNumber();
std::string getVersionText();

// The engine's build revision: 6666, "undef".
s32 getRevisionNumber();
std::string getRevisionText();

} // namespace qx::version
