#pragma once
// Genlock page (dialog 112, page 9): genlock mode, reference termination and
// the vertical and horizontal sync delays against the reference input. The
// delays are previewed on the box while they move and committed by "Apply".

#include "CentreHost.h"
#include "OptionRow.h"

#include "Dialog.h"
#include "centre/box/BoxTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
    enum Axis : std::size_t { kVertical = 0, kHorizontal = 1 };

    void StepGenlockMode();
    void StepTermination();
    void OnSliderMoved(Axis axis, int position);
    void LowerDelay(Axis axis);
    void RaiseDelay(Axis axis);
    // Both edit boxes as numbers limited to the delay limits; false (and
    // nothing stored) unless both hold a number.
    bool TakeTypedDelays();
    void SetLimits();
    void SetEnableStates();
    void ShowDelays();

    CentreHost& m_host;
    std::uint32_t m_hBox = box::kNoBox;
    std::uint8_t m_nModel = 255;

    std::uint8_t m_nGenlockMode = 0;
    std::uint8_t m_nAppliedMode = 0; // the genlock mode at the last Apply
    std::uint8_t m_nTermination = 0;
    std::uint8_t m_nRefFormat = 0;
    std::uint8_t m_nOutputFormat = 0;
    bool m_bCompatible = false; // the output format may lock to the reference

    // Lines (vertical) and pixel clocks (horizontal).
    std::array<std::uint16_t, 2> m_delays{};
    std::array<std::uint16_t, 2> m_limits{};

    OptionRow m_modeRow;
    OptionRow m_terminationRow;
};

} // namespace centre
