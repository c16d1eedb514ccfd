#pragma once
// palvorn's --json output: one compact JSON object per line on stdout. The
// keys are documented in the README and stay as they are.
//
//   loader    {"node", "serial"}                          (list)
//   image     {"file", "start", "size", "checksum", "result"[, "reason"]}
//                                                         (inspect)
//   progress  {"event": "progress", "node", "serial", "percent"}
//   result    {"event": "result", "node", "serial", "result": "PASS" | "Fail",
//              "reason" (Fail only), "device_id", "device_checksum" (when
//              known), "image", "image_checksum", "seconds"}; a run that
//              failed before any loader was taken: {"event": "result",
//              "result": "Fail", "reason", "image"[, "image_checksum"]}
// Addresses, ids and checksums are hexadecimal strings as the human texts
// print them ("0x10012140", "0x1109"); sizes and times are numbers.

#include "UnitJob.h"

#include <QJsonObject>
#include <cstdio>
#include <optional>
#include <string>

namespace updater::cli {

// `object` as one line of compact JSON, without the line end.
std::string JsonText(const QJsonObject& object);
// Writes `object` as one line and flushes, so a reader sees it at once.
void PrintJson(std::FILE* out, const QJsonObject& object);

QJsonObject LoaderJson(const hid::HidInterface& loader);
QJsonObject ProgressJson(const hid::HidInterface& loader, int percent);

// The image a run sends or checks, as result objects name it.
struct ImageSummary {
    std::string file;
    std::uint16_t checksum = 0;
};

QJsonObject ResultJson(const batch::UnitResult& result, const ImageSummary& image);

// The result of a run that failed before any loader was taken (no image, no
// loader, several, a config.ini that cannot be used): no node or serial;
// the image's checksum when it was loaded.
QJsonObject EarlyFailureJson(const std::string& reason, const std::string& imageFile,
                             std::optional<std::uint16_t> imageChecksum);

QString Hex(std::uint32_t value, int digits);

} // namespace updater::cli
