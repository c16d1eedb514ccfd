#pragma once
// Where config.ini is: the --config path when one is given; else beside the
// program when there is one there (the build folder, a portable folder);
// else $XDG_CONFIG_HOME/palvorn/config.ini (~/.config when the variable is
// unset or not an absolute path), created from the installed sample the
// first time it is needed.

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

struct ConfigSearch {
    std::filesystem::path overridePath; // --config; empty when not given
    std::string programFolder;          // ending in '/'; empty when unknown
    std::string xdgConfigHome;          // $XDG_CONFIG_HOME; empty when unset
    std::string home;                   // $HOME
    // Installed samples to copy from, the first one present wins.
    std::vector<std::filesystem::path> samples;
};

// `overridePath` and `programFolder` with the environment of this process and
// the places the installed sample can be.
ConfigSearch ConfigSearchFromEnvironment(std::filesystem::path overridePath,
                                         std::string programFolder);

// The config.ini to use. Creates the user's copy from the first sample found
// (folders included, written atomically) when it is chosen and missing; when
// that is impossible the path is still returned and reads find no chips.
std::filesystem::path LocateConfigIni(const ConfigSearch& search);

} // namespace updater
