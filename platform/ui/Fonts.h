#pragma once
// Fonts made the way the windows ask for them: Arial by point size in tenths
// of a point (120 = 12 pt, 182 = 18.2 pt), or by character height in pixels
// and weight (100 = thin ... 700 = bold). fonts-liberation supplies Arial's
// metrics.

#include <QFont>

namespace ui {

QFont PointFont(int tenthsOfPoint, const QString& family = QStringLiteral("Arial"));
QFont HeightFont(int pixelHeight, int weight, const QString& family = QStringLiteral("Arial"));

} // namespace ui
