#pragma once
// Dialog 102, the updater's main window, as its template gives it: the
// controls with their kinds and texts, and their places in dialog units of
// the template font ("MS Shell Dlg" 8).

#include "Dialog.h"

#include <span>

namespace updater::gui {

// The client area in dialog units.
constexpr int kDialogWidthDu = 400;
constexpr int kDialogHeightDu = 143;

struct ControlPlace {
    int id;
    int x, y, width, height; // dialog units
};

std::span<const ui::ControlTemplate> ZendrelDlgControls();
std::span<const ControlPlace> ZendrelDlgPlaces();

} // namespace updater::gui
