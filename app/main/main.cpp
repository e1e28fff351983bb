// Tessaly Vellumark: stamps PDF files in batches.
#include "app/StampApp.h"
#include "platform/FileSizeLimit.h"

int main(int argc, char** argv) {
  tv::platform::FailWritesPastTheFileSizeLimit();
  tv::app::CStampApp application(argc, argv);
  application.InitInstance();
  return 0;
}
