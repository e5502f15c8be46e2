#pragma once
// Everything of qx::str in one include.
#include "qx/str/Parse.h"
#include "qx/str/StringFormatter.h"
#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"
