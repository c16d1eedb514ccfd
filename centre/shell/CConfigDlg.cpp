#include "CConfigDlg.h"

namespace centre {

CConfigDlg::CConfigDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CConfigDlg::LayoutForModel() {}

} // namespace centre
