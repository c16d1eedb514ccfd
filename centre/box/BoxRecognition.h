#pragma once
// Finding the box: TRELDA_OPEN, the identification record and the model
// filter, the one way the window, the commands' sessions and the watch open
// and identify the box. They differ only in when they ask: the window reads
// the identification only when the box's presence changes, the sessions each
// time they open; those choices stay with them.

#include "BoxTypes.h"
#include "Identification.h"

#include <optional>

namespace box {

// TRELDA_OPEN with the argument the SDK takes: the handle, or kNoBox.
BoxHandle OpenBox();

// What the identification said, sorted by the model filter: this program
// serves model kModelTolvik only, and a box of any other model counts as none.
enum class Recognition {
    NoBox,        // the handle says no box, and no record was read with it
    Unidentified, // a handle, but the identification read failed
    OtherModel,   // the record names a model other than kModelTolvik
    Tolvik,       // a model-66 box
};

// Whether the record is asked for with a handle that says no box. The
// window asks (the read fails with such a handle, and counts as no box);
// the sessions leave it and make no call.
enum class AskWithoutBox : bool { No, Yes };

struct Recognised {
    Recognition outcome = Recognition::NoBox;
    // The record as read, whatever model it names; none when the read
    // failed or was not made.
    std::optional<Identification> identity;

    bool Served() const { return outcome == Recognition::Tolvik; }
};

// Reads the identification record with `handle` (one
// TRELDA_GET_MORVIBOX_PROPERTY call, or none as `ask` says) and sorts it.
Recognised Recognise(BoxHandle handle, AskWithoutBox ask);

struct FoundBox {
    BoxHandle handle = kNoBox;
    Recognised recognised;
};

// TRELDA_OPEN, then Recognise with the handle it gave.
FoundBox FindBox(AskWithoutBox ask);

} // namespace box
