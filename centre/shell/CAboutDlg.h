#pragma once
// The About box (dialog 100): icon, program version, one line about the
// program and an OK button.

#include <QDialog>

namespace centre {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace centre
