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
#include "platform/profile/Profile.h"

namespace trelda_sim {

// Factory state overlaid with the document; failures of its [fail] section.
BoxModel BoxFromState(const profile::ProfileDocument& document, FailureSet& failures);

// Writes the box into the document. The [box] section holds the plug and
// the identity, which the SDK cannot change: it is written only when asked,
// so that an edit of it made since the file was read is not overwritten.
void StoreState(const BoxModel& box, bool withBoxSection, profile::ProfileDocument& document);

} // namespace trelda_sim
