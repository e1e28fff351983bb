// Changes to the settings file as the dialogs make them at the user's OK or
// Delete: the file is read whole, changed in memory and written back in one
// step. A change that cannot be saved is never dropped in silence: the user
// is told, with the file's path, and the caller keeps what it shows as it
// was in the file.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "platform/PrivateProfile.h"

class QWidget;

namespace tv::app {

// The text of the message that a change could not be saved.
QString SettingsNotSavedText(const std::string& path);

// The file's settings to change; nothing, after the message, when the file
// cannot be read whole (writing it back would lose what it holds).
std::optional<platform::PrivateProfile> LoadSettingsToChange(const std::string& path,
                                                             QWidget* parent);
// Writes the changed settings; false, after the message, when they could
// not be written (the file is then as it was).
bool SaveChangedSettings(const platform::PrivateProfile& profile, const std::string& path,
                         QWidget* parent);

}  // namespace tv::app
