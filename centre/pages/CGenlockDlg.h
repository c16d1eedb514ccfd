#pragma once
// Genlock page (dialog 112, page 9): genlock mode, reference termination and
// the vertical and horizontal sync delays against the reference input; a
// view over the settings layer's GenlockSettings. The
// delays are previewed on the box while they move and committed by "Apply".

#include "CentreHost.h"
#include "GenlockSettings.h"
#include "OptionRow.h"

#include "BoxTypes.h"
#include "Dialog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace centre {

class CGenlockDlg : public ui::Dialog {
    Q_OBJECT
public:
    CGenlockDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void LoadFromBox();
    // Writes termination and mode; the delays are committed too unless the
    // mode changed since the last Apply (a new mode goes first, its delays at
    // the next Apply).
    void ApplyToBox();
    // The box's genlock defaults, then a load.
    void RestoreDefaults();
    // Sends both delays (property 27) with the commit flag: 0 previews them,
    // 1 commits them. Sliders and edit boxes follow.
    void WriteDelays(std::uint8_t commit);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Axis = GenlockAxis;
    static constexpr Axis kVertical = kVerticalDelay;
    static constexpr Axis kHorizontal = kHorizontalDelay;

    // What the page shows after a load: texts, limits, enabled controls.
    void ShowLoaded(const GenlockLoad& load);
    void StepGenlockMode();
    void StepTermination();
    void OnSliderMoved(Axis axis, int position);
    void LowerDelay(Axis axis);
    void RaiseDelay(Axis axis);
    // Both edit boxes as numbers; nullopt unless both hold a number.
    std::optional<GenlockDelays> TypedDelays() const;
    void SetEnableStates();
    void ShowDelays();

    CentreHost& m_host;
    std::uint32_t m_hBox = box::kNoBox;

    GenlockSettings m_settings;

    OptionRow m_modeRow;
    OptionRow m_terminationRow;
};

} // namespace centre
