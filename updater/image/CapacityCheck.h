#pragma once
// The checks the Start button makes before it queues an update.

#include "UpdaterData.h"
#include "UpdaterReport.h"

namespace updater {

// True when the application image may be sent. Otherwise shows, captioned
// "Error", the first of: "No APROM file!" (the path names no file, or the
// image is empty), "APROM size is too big!" (image larger than APROM size
// minus reserve), "APROM buffer extends past max available address!" (start +
// size beyond that), "No APROM file!" (the image's last load failed, so the
// buffer does not hold the file).
bool CheckCapacity(const UpdaterData& data, UpdaterReport& report);

} // namespace updater
