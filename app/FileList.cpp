/*
 * Reads a row's Pages text as zero; blank or non-numeric text reads false.
 */
#include "app/FileList.h"

namespace tv::app {

bool PagesReadAsZero(const QString& text) {
  bool ok = false;
  return text.trimmed().toInt(&ok) == 0 && ok;
}

}  // namespace tv::app
