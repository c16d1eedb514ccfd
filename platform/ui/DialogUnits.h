#pragma once
// Dialog templates give sizes in dialog units; Windows turns them into pixels
// with the base units of the template's font. For "MS Shell Dlg" 8 at 96 dpi
// the base units are 6 x 13 pixels: x pixels = du * 6 / 4, y pixels = du * 13 / 8.

namespace ui {

constexpr int kShellDlgBaseX = 6;
constexpr int kShellDlgBaseY = 13;

constexpr int DialogUnitsToPixelsX(int du) {
    return du * kShellDlgBaseX / 4;
}
constexpr int DialogUnitsToPixelsY(int du) {
    return du * kShellDlgBaseY / 8;
}

} // namespace ui
