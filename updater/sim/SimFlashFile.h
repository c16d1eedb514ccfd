#pragma once
// flash-file=PATH: a simulated chip's flash kept in a file between runs, so
// that palvorn flash and then palvorn verify can be tried on the same chip.
// The file holds the whole flash, byte for byte from address 0; a file that
// is not there yet stands for an erased chip and is made when the flash is
// first let go of. It is replaced atomically, never left half-written.

#include "SimLoaderSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updater::sim {

// Reads the flash file of every loader that names one into its
// initialFlash. Empty when all went well; otherwise what is wrong, as one
// sentence (a file of another size than the chip's flash, one that cannot
// be read, two loaders on one file).
std::string LoadFlashFiles(std::vector<SimLoaderSettings>& loaders);

// Writes `flash` to `path`; empty when done, otherwise why not.
std::string SaveFlashFile(const std::string& path, const std::vector<std::uint8_t>& flash);

} // namespace updater::sim
