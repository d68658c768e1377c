#pragma once
// The records the sidecar shares with the desktop program: one copy, in the
// review exchange's library.
#include "core/exchange/records.h"

namespace tavro::mcp {

using review::DiffSource;
using review::ReplyStatus;

}  // namespace tavro::mcp
