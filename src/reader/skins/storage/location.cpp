#include "reader/skins/storage/settings.h"

#include <QStandardPaths>

namespace inkleaf::skins {

std::optional<std::filesystem::path> local_app_data_dir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dir.isEmpty()) return std::nullopt;
  return std::filesystem::path(dir.toStdString());
}

std::optional<std::filesystem::path> settings_folder() {
  auto dir = local_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / std::string(kSettingsFolderName);
}

}  // namespace inkleaf::skins
