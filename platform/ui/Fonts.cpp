/*
 * Makes fonts from a point size or a pixel height, raising anything below one unit to one because
 * Qt rejects sizes of zero or less.
 */
#include "Fonts.h"

#include <algorithm>

namespace ui {

QFont PointFont(int tenthsOfPoint, const QString& family) {
    QFont font(family);
    font.setPointSizeF(std::max(1, tenthsOfPoint) / 10.0);
    return font;
}

QFont HeightFont(int pixelHeight, int weight, const QString& family) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, pixelHeight));
    // QFont weights run from 1 to 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return font;
}

} // namespace ui
