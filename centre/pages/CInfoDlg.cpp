#include "CInfoDlg.h"

namespace centre {

CInfoDlg::CInfoDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CInfoDlg::LayoutForModel() {}

void CInfoDlg::LoadFromBox(std::uint32_t /*port*/) {}

} // namespace centre
