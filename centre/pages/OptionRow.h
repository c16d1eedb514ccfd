#pragma once
// An option row: one box setting shown by four controls of a page, one under
// another: a caption, an empty frame, the value text and a ">>" step button
// to the right of the frame (the output format row adds "<<"). The row's byte
// lives in the page; the row only owns where its controls sit and what they
// show.

#include "Dialog.h"
#include "StepRule.h"

#include <QRect>

#include <cstdint>

namespace centre {

struct OptionRowIds {
    int caption;
    int frame;
    int value;
    int next;         // ">>"
    int previous = 0; // "<<", 0 when the row has none
};

struct OptionRowPlaces {
    QRect caption;
    QRect frame;
    QRect value;
    QRect next;
    QRect previous = {};
};

class OptionRow {
public:
    OptionRow(ui::Dialog& page, OptionRowIds ids) : m_page(page), m_ids(ids) {}

    // The places of the rows of the video setting, audio and similar pages:
    // caption (x, y, 300, 20), frame (x, y + 15, 300, 48), value (x + 10,
    // y + 30, 250, 30) and ">>" at (buttonX, y + buttonDy, 40, 39).
    static OptionRowPlaces GridPlaces(int x, int captionY, int buttonX, int buttonDy);

    // Caption text, an empty frame, the value text and the buttons' texts;
    // captionFont for caption, frame and buttons, valueFont for the value.
    void SetUp(const QString& caption, const QString& value, const QFont& captionFont,
               const QFont& valueFont);
    void Place(const OptionRowPlaces& places);
    void Show(bool show);
    void SetValueText(const QString& text);
    void SetCaptionText(const QString& text);

    const OptionRowIds& Ids() const { return m_ids; }

private:
    void forEachControl(const auto& action) const;

    ui::Dialog& m_page;
    OptionRowIds m_ids;
};

} // namespace centre
