/*
 * Reads the settings file for a change and writes it back, showing a modal error box that names
 * the path when either step fails. Loading and saving share one message text, so both failures
 * read alike to the user.
 */
#include "app/SettingsFile.h"

#include <QFile>
#include <QMessageBox>

namespace tv::app {
namespace {

void TellNotSaved(const std::string& path, QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessaly Vellumark"),
                  SettingsNotSavedText(path), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

QString SettingsNotSavedText(const std::string& path) {
  // decodeName turns the path's bytes from the file system's encoding into the name shown.
  return QStringLiteral("The settings could not be saved to '%1'.")
      .arg(QFile::decodeName(path.c_str()));
}

std::optional<platform::PrivateProfile> LoadSettingsToChange(const std::string& path,
                                                             QWidget* parent) {
  std::optional<platform::PrivateProfile> profile = platform::PrivateProfile::Load(path);
  // The box blocks until the user closes it; only then does the caller get the empty result.
  if (!profile) TellNotSaved(path, parent);
  return profile;
}

bool SaveChangedSettings(const platform::PrivateProfile& profile, const std::string& path,
                         QWidget* parent) {
  if (profile.Save(path)) return true;
  TellNotSaved(path, parent);
  return false;
}

}  // namespace tv::app
