/*
 * The work file path, else the path of the file being written.
 */
#include "engine/job/StampPageValues.h"

namespace tv {

std::string_view StampFilePath(const StampPageValues& values) {
  const std::string_view work_file = values.WorkFilePath();
  return work_file.empty() ? values.DocumentFilePath() : work_file;
}

}  // namespace tv
