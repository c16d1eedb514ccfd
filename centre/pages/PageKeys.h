#pragma once
// Enter and Escape on a page: a page is a child of the main window, and a key
// that the page does not take travels up to it, where Enter would press its
// default button and Escape would close the program. Pages whose controls
// take typed values consume both keys themselves.

#include <QKeyEvent>

namespace centre {

inline bool IsEnterKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

inline bool IsEscapeKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Escape;
}

} // namespace centre
