#include "CProcAmpDlg.h"

namespace centre {

CProcAmpDlg::CProcAmpDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CProcAmpDlg::LayoutForModel(std::uint32_t /*box*/, std::uint32_t /*port*/, std::uint8_t* /*procAmp*/) {}

void CProcAmpDlg::ApplyToBox() {}

void CProcAmpDlg::RestoreDefaults() {}

void CProcAmpDlg::RevertOnReturn() {}

} // namespace centre
