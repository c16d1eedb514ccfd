/*
 * Treats the caption, frame, value and button controls of one setting as a unit, addressing them
 * on the page by id. An id of 0 marks a control the row does not have, and each method skips it.
 */
#include "OptionRow.h"

namespace centre {

// For (55, 30, 375, 22) the frame is at (55, 45), the value at (65, 60) and the button at (375,
// 52). The place for "<<" is not set.
OptionRowPlaces OptionRow::GridPlaces(int x, int captionY, int buttonX, int buttonDy) {
    return {QRect(x, captionY, 300, 20), QRect(x, captionY + 15, 300, 48),
            QRect(x + 10, captionY + 30, 250, 30), QRect(buttonX, captionY + buttonDy, 40, 39)};
}

void OptionRow::forEachControl(const auto& action) const {
    for (int id : {m_ids.caption, m_ids.frame, m_ids.value, m_ids.next, m_ids.previous}) {
        if (id != 0) {
            action(id);
        }
    }
}

void OptionRow::SetUp(const QString& caption, const QString& value, const QFont& captionFont,
                      const QFont& valueFont) {
    // The caption font goes to every control first, then the value font replaces it on the value;
    // the other order would lose it.
    forEachControl([&](int id) { m_page.SetItemFont(id, captionFont); });
    m_page.SetItemFont(m_ids.value, valueFont);
    m_page.SetItemText(m_ids.caption, caption);
    m_page.SetItemText(m_ids.frame, QString());
    m_page.SetItemText(m_ids.value, value);
    m_page.SetItemText(m_ids.next, QStringLiteral(">>"));
    if (m_ids.previous != 0) {
        m_page.SetItemText(m_ids.previous, QStringLiteral("<<"));
    }
}

void OptionRow::Place(const OptionRowPlaces& places) {
    const auto move = [this](int id, const QRect& r) {
        // A null rectangle means "leave it where it is", which is how GridPlaces results pass over
        // "<<".
        if (id != 0 && !r.isNull()) {
            m_page.MoveItem(id, r.x(), r.y(), r.width(), r.height());
        }
    };
    move(m_ids.caption, places.caption);
    move(m_ids.frame, places.frame);
    move(m_ids.value, places.value);
    move(m_ids.next, places.next);
    move(m_ids.previous, places.previous);
}

void OptionRow::Show(bool show) {
    forEachControl([&](int id) { m_page.ShowItem(id, show); });
}

void OptionRow::SetValueText(const QString& text) {
    m_page.SetItemText(m_ids.value, text);
}

void OptionRow::SetCaptionText(const QString& text) {
    m_page.SetItemText(m_ids.caption, text);
}

} // namespace centre
