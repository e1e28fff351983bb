/*
 * Sets SIGXFSZ to be ignored process-wide, replacing any earlier handler.
 */
#include "platform/FileSizeLimit.h"

#include <csignal>

namespace tv::platform {

void FailWritesPastTheFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tv::platform
