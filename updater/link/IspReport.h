#pragma once
// What the ISP link and its command sequences tell whoever runs them: the
// window and the command line both implement this. Besides the message boxes
// and trace lines of every updater report, it carries the progress bar and
// the moments the device is let go and an update ends.
//
// Calls come from the thread that runs the link (the window's worker thread)
// and, for Disconnected, possibly from the thread that asked to disconnect.
// An implementation that owns widgets forwards them to its own thread;
// ShowMessage must return only once the message has been dismissed.

#include "UpdaterReport.h"

namespace updater {

class IspReport : public UpdaterReport {
public:
    // Moves the progress bar (0-100). Called only when the position changes.
    virtual void SetProgress(int percent) = 0;

    // The device has been let go and closed (the window resets to its
    // disconnected state).
    virtual void Disconnected() = 0;

    // An update has ended: PASS (the chip's checksum matched) or Fail.
    virtual void UpdateEnded(bool passed) = 0;
};

} // namespace updater
