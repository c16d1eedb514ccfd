#pragma once
// A dialog with a default "OK" button to put around a page: Enter typed on
// the page would press the button and Escape would close the dialog, unless
// the page keeps the keys to itself.

#include <QDialog>
#include <QPushButton>

namespace centre::test {

class WindowAroundPage : public QDialog {
public:
    WindowAroundPage() {
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }

    // True while no key has accepted or closed the dialog.
    bool StillOpen() const { return isVisible() && result() == 0; }
};

} // namespace centre::test
