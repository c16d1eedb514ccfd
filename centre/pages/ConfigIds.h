#pragma once
// Control ids of the configuration page (dialog 297).

namespace centre::config_ids {

constexpr int kImportButton = 1121;
constexpr int kExportButton = 1122;
constexpr int kProgressBar = 1123;
constexpr int kGroupBox = 1124;
// A quiet line between the frame and the bar telling how the last transfer
// ended.
constexpr int kStatusText = 1125;

} // namespace centre::config_ids
