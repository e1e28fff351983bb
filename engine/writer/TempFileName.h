// Names for temporary copies of a file.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace tv {

// Five capital letters from the millisecond tick count, for the name of a
// temporary copy.
std::string MakeTempFileName(const platform::Clock& clock = platform::SystemClock());

}  // namespace tv
