/*
 * Loads ":/icons/<id>.png" from the Qt resources and scales it only when the requested size
 * differs, ignoring aspect ratio, so 64 by 32 stretches a square icon; it is returned as ARGB32.
 */
#include "app/AppIcons.h"

#include <QString>

namespace tv::app {

QImage LoadIconResource(int id, int width, int height) {
  QImage icon(QStringLiteral(":/icons/%1.png").arg(id));
  if (icon.isNull()) return {};
  const int target_width = width > 0 ? width : icon.width();
  const int target_height = height > 0 ? height : icon.height();
  if (target_width != icon.width() || target_height != icon.height()) {
    icon =
        icon.scaled(target_width, target_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return icon.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tv::app
