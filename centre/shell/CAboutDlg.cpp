#include "CAboutDlg.h"

#include "CentreResources.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace centre {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tessivar"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(kIconPath).scaled(32, 32));
    auto* version = new QLabel(QStringLiteral("Tessivar Version 1.0"), this);
    version->setObjectName(QStringLiteral("version"));
    auto* about =
        new QLabel(QStringLiteral("Control centre for the Tolvik model 66 converter box"), this);
    about->setObjectName(QStringLiteral("about"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(about, 1, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    setFixedSize(sizeHint());
}

} // namespace centre
