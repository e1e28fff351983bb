// What a write past the process's file-size limit does: under a limit
// (`ulimit -f`, or a quota that signals), the system ends a process with
// SIGXFSZ at the first write past it, unless the process ignores that signal.
#pragma once

namespace tv::platform {

// Ignores SIGXFSZ, so that a write past the file-size limit fails (EFBIG)
// like a write to a full disk: the job that wrote it fails and takes back
// what it appended, and no copy stays behind. The program and the tools
// that stamp files call it as they start.
void FailWritesPastTheFileSizeLimit();

}  // namespace tv::platform
