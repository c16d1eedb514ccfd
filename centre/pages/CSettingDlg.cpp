#include "CSettingDlg.h"

namespace centre {

CSettingDlg::CSettingDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CSettingDlg::LayoutForModel() {}

void CSettingDlg::LoadFromBox(std::uint32_t /*port*/) {}

void CSettingDlg::ApplyToBox() {}

void CSettingDlg::RestoreDefaults() {}

} // namespace centre
