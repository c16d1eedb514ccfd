// tessivar: the control centre for the Tolvik model 66 converter box.
#include "CCentreApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    centre::CCentreApp centreApp;
    return centreApp.InitInstance();
}
