#pragma once
// Resource paths of the firmware updater's pictures.
#include <QString>

namespace updater::resources {

// Bitmap 133: the banner across the top of the window.
inline const QString kBannerPath = QStringLiteral(":/updater/BANNER_133");
// Icon 128: the window's big and small icon.
inline const QString kIconPath = QStringLiteral(":/updater/ICON_128");

} // namespace updater::resources
