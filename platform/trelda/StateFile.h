#pragma once
// The box as an INI file, so its settings outlive the process and can be set
// up or changed from outside:
//
//   [box]        attached=1  model=66  edition=0  variant=0  dip1=0  dip2=0
//   [procamp]    brightness= contrast= hue= saturation= sharpness=  (0-255)
//   [property]   ID.INDEX=26 01 00 00 01 01   (decimal id and index,
//                                              up to 255 hex bytes)
//   [register]   REG=VALUE                    (decimal, 0-27 and 1280-1479)
//   [boxproperty] CODE=VALUE                  (decimal)
//   [fail]       ID.INDEX=1 or reg.N=1        (reads of it fail)
//
// Keys that are missing or do not parse keep the factory value.

#include "BoxModel.h"
#include "Failures.h"
#include "Profile.h"

#include <string_view>

namespace trelda_sim {

// What a new state file starts with: which keys there are and what editing
// them does.
inline constexpr std::string_view kStateFileComment =
    "; The simulated model-66 box behind libTRELDA. Edit this file and save it:\n"
    "; the box takes the change at its next TRELDA_OPEN (the control centre's\n"
    "; connection poll, every 3 seconds). Calls that change the box write their\n"
    "; keys back here; the other keys keep what you wrote.\n"
    ";\n"
    "; [box]          attached=0 unplugs the box, attached=1 plugs it in again;\n"
    ";                model, edition, variant, dip1, dip2: the identification\n"
    ";                bytes (decimal; a model other than 66 is no box to the centre)\n"
    "; [procamp]      brightness, contrast, hue, saturation, sharpness (0-255)\n"
    "; [property]     ID.INDEX=hex bytes, e.g. 10.0=01 00 (up to 255 bytes)\n"
    "; [register]     REG=VALUE, decimal, registers 0-27 and 1280-1479\n"
    "; [boxproperty]  CODE=VALUE, decimal\n"
    "; [fail]         ID.INDEX=1 or reg.N=1: reads of that property or register fail\n"
    ";\n"
    "; A key that is missing or does not parse keeps the factory value.\n";

// Factory state overlaid with the document; failures of its [fail] section.
BoxModel BoxFromState(const profile::ProfileDocument& document, FailureSet& failures);

// Writes the box into the document. The [box] section holds the plug and
// the identity, which the SDK cannot change: it is written only when asked,
// so that an edit of it made since the file was read is not overwritten.
void StoreState(const BoxModel& box, bool withBoxSection, profile::ProfileDocument& document);

// Writes only the keys whose values differ between `known` (the box as the
// file last held it, as far as this process knows) and `box`, each section in
// one pass; [box] never. Keys edited in the file since it was read keep the
// edit unless the box changed that same key.
void StoreChanges(const BoxModel& known, const BoxModel& box, profile::ProfileDocument& document);

// A new state file: kStateFileComment and the whole box.
profile::ProfileDocument NewStateDocument(const BoxModel& box);

} // namespace trelda_sim
