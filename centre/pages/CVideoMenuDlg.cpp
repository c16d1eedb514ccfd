#include "CVideoMenuDlg.h"

namespace centre {

CVideoMenuDlg::CVideoMenuDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CVideoMenuDlg::LayoutForModel(std::uint32_t /*box*/, std::uint32_t /*port*/) {}

} // namespace centre
