#include "CCentreApp.h"

#include "CCentreDlg.h"

#include <QApplication>

namespace centre {

int CCentreApp::InitInstance() {
    CCentreDlg dialog;
    dialog.show();
    return QApplication::exec();
}

} // namespace centre
