#pragma once
// Inside BoxSession: the pages' records, kept for the session's life as the
// window keeps its pages (the genlock page remembers the mode of its last
// Apply), and how a key's value and choices follow from them.

#include "AudioSettings.h"
#include "BoxSession.h"
#include "GenlockSettings.h"
#include "InfoReadout.h"
#include "PictureSettings.h"
#include "SystemSettings.h"
#include "VideoSettings.h"

#include <optional>

namespace centre::settings {

// What an assignment changes that other keys' choices depend on.
struct PlannedState {
    std::optional<std::uint8_t> formatClass; // with a new output format
    std::optional<std::uint8_t> genlockMode; // with a new genlock mode
};

struct BoxSession::Pages {
    InfoReadout info;
    VideoSettings video;
    GenlockSettings genlock;
    AudioSettings audio;
    PictureSettings picture;
    SystemSettings system;

    void Load(KeyGroup group, BoxAccess& box);
    std::uint32_t Firmware() const { return info.Values().firmware; }

    // The value of a key from the records as loaded.
    KeyValue ValueOf(const KeyInfo& key) const;
    // What a writable key takes with the records as loaded and `planned`.
    KeyChoices Takes(const KeyInfo& key, const PlannedState& planned) const;

    static PictureRow PictureRowOf(const std::string& name);
    static GenlockAxis DelayAxisOf(const std::string& name);
};

} // namespace centre::settings
