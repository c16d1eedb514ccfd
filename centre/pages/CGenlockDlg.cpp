#include "CGenlockDlg.h"

namespace centre {

CGenlockDlg::CGenlockDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CGenlockDlg::LayoutForModel() {}

void CGenlockDlg::LoadFromBox() {}

void CGenlockDlg::ApplyToBox() {}

void CGenlockDlg::RestoreDefaults() {}

} // namespace centre
