// Tessaly Vellumark: stamps PDF files in batches.
#include "app/StampApp.h"

int main(int argc, char** argv) {
  tv::app::CStampApp application(argc, argv);
  application.InitInstance();
  return 0;
}
