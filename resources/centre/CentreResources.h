#pragma once
#include <QString>

namespace centre {
// Resource path of the control centre's icon (icon 128).
inline const QString kIconPath = QStringLiteral(":/faces/ICON_128");
} // namespace centre
