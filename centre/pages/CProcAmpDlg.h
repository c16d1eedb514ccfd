#pragma once
// Proc amp page (dialog 106, page 3): brightness, contrast, hue and saturation
// sliders that write to the box while they move. Edition-2 boxes also show the
// values in edit boxes and confirm them with "Apply" or take them back on
// "Return". A view over the settings layer's PictureSettings, which keeps what
// the box was last given.

#include "CentreHost.h"
#include "PictureSettings.h"

#include "BoxTypes.h"
#include "Dialog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace centre {

class CProcAmpDlg : public ui::Dialog {
    Q_OBJECT
public:
    // The main window's picture-control record: brightness, contrast, hue,
    // saturation, sharpness, RGB offset, RGB phase and three more bytes.
    static constexpr std::size_t kRecordSize = 10;
    // Brightness, contrast, hue and saturation: the record's first bytes.
    static constexpr std::size_t kRowCount = 4;

    CProcAmpDlg(CentreHost& host, QWidget* parent);

    // procAmp: the main window's kRecordSize-byte record, copied by the page.
    void LayoutForModel(std::uint32_t box, std::uint32_t port, std::uint8_t* procAmp);
    // Edition 2: confirms the values of the edit boxes.
    void ApplyToBox();
    // Restores the box's picture defaults and shows what the box then reports.
    void RestoreDefaults();
    // Edition 2: takes back what was moved but not confirmed.
    void RevertOnReturn();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    using RowValues = std::array<std::uint8_t, kRowCount>;

    void OnSliderMoved(std::size_t row, int position);
    // The four edit boxes, each limited to 255; nullopt at the first one
    // that does not hold a number.
    std::optional<RowValues> ReadEditBoxes() const;
    void MoveSlider(std::size_t row, std::uint8_t value);
    void ShowValue(std::size_t row, std::uint8_t value);
    void WriteValue(std::size_t row, std::uint8_t value);
    void Send(std::size_t row, std::uint8_t value);
    bool IsConfirmEdition() const;

    CentreHost& m_host;
    std::uint32_t m_hBox = box::kNoBox;
    std::uint32_t m_hPort = 0xFFFFFFFFu;
    std::array<std::uint8_t, kRecordSize> m_procAmp{};
    // What the box was last given (or reported) per row, so that each new
    // slider position is written once and a slider moved back to where it
    // started is written again.
    PictureSettings m_picture;
};

} // namespace centre
