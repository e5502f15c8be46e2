#pragma once
// Writers of the two trigger file forms: the binary ".trigger" the game
// reads and the XML form effects are written in. triggertool compiles and
// dumps with them, and the tests state their trigger files through them.
#include "qx/engine/particles/TriggerFile.h"

#include <string>
#include <vector>

namespace tools::trigger {

// The binary form (little-endian; see TriggerFormat.md). Texts longer than
// 32767 bytes and more than 32767 emitters or animations cannot be stored:
// false, with the reason in error.
bool writeTriggerBinary(const qx::engine::particles::TriggerData& data, std::string& out, std::string* error = nullptr);

// The XML form. Settings it cannot express (blend modes other than alpha and
// add, emission shapes other than circle and rectangle, an off-centre
// rectangle) are noted in warnings.
std::string writeTriggerXml(const qx::engine::particles::TriggerData& data, std::vector<std::string>* warnings = nullptr);

} // namespace tools::trigger
