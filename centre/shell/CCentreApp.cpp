#include "CCentreApp.h"

#include "CCentreDlg.h"

#include <QApplication>

namespace centre {

int CCentreApp::InitInstance() {
    QApplication::setApplicationName(QStringLiteral("Tessivar"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.5.8"));
    CCentreDlg dialog;
    dialog.show();
    return QApplication::exec();
}

} // namespace centre
