#include "CVideoSettingDlg.h"

namespace centre {

CVideoSettingDlg::CVideoSettingDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CVideoSettingDlg::LayoutForModel() {}

void CVideoSettingDlg::ShowSubPage(std::uint8_t /*subPage*/) {}

void CVideoSettingDlg::LoadFromBox(std::uint32_t /*port*/) {}

void CVideoSettingDlg::ApplyToBox() {}

void CVideoSettingDlg::KillPageTimer() {}

} // namespace centre
