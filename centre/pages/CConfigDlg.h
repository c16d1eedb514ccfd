#pragma once
// Configuration page (dialog 297, page 13): the box's register set exported
// to an INI file and imported back.

#include "CentreHost.h"
#include "ConfigTransfer.h"

#include "Dialog.h"

#include <QString>
#include <cstdint>

namespace centre {

class CConfigDlg : public ui::Dialog {
    Q_OBJECT
public:
    CConfigDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();

private:
    void CopyFromHost();
    void OnExport();
    void OnImport();
    // Takes the box's handle and firmware from the main window and keeps the
    // chosen file; false when the dialog was cancelled.
    bool BeginTransfer(const QString& chosenPath);
    // The page's bar as the transfers move it.
    TransferProgress BarProgress();

    CentreHost& m_host;
    std::uint32_t m_hBox = 0;
    std::uint32_t m_nFirmware = 0;
    QString m_strPath; // full path of the last file chosen
};

} // namespace centre
