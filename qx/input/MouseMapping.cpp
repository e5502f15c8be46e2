#include "qx/input/MouseMapping.h"

namespace qx::input {

MouseMapping currentMouseMapping() {
    return MouseMapping{};
}

} // namespace qx::input
