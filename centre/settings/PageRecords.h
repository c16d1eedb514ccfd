#pragma once
// The pages' records without widgets: what each page holds, kept for a
// session's life as the window keeps its pages (the genlock page remembers
// the mode of its last Apply), and what a user typed or moved on them.

#include "AudioSettings.h"
#include "GenlockSettings.h"
#include "InfoReadout.h"
#include "PictureSettings.h"
#include "SystemSettings.h"
#include "VideoSettings.h"

#include <array>
#include <cstdint>
#include <optional>

namespace centre::settings {

// Which page load reads a key; a key's value comes from one load.
enum class KeyGroup {
    Info,         // information page
    VideoOutput,  // video setting page, sub-page 0
    VideoPicture, // video setting page, sub-page 1
    Genlock,
    Audio,
    Picture, // proc amp page
    System,  // setting page
};

struct PageRecords {
    InfoReadout info;
    VideoSettings video;
    GenlockSettings genlock;
    AudioSettings audio;
    PictureSettings picture;
    SystemSettings system;
    // Property 38 as the genlock page read it: 1 disables its mode button.
    std::optional<std::uint8_t> genlockModeLock;

    // The genlock page's edit boxes as the user typed them; nullopt: as
    // loaded.
    std::optional<GenlockDelays> typedDelays;
    // The proc amp sliders the user moved, by row.
    std::array<std::optional<std::uint8_t>, 4> movedPicture{};

    // The page's load, as the window runs it when the page is entered.
    void Load(KeyGroup group, BoxAccess& box);
    std::uint32_t Firmware() const { return info.Values().firmware; }
    // Forgets what the user typed or moved (after the pages' Apply).
    void ForgetEdits();
};

} // namespace centre::settings
