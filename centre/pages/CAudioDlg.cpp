#include "CAudioDlg.h"

namespace centre {

CAudioDlg::CAudioDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {}

void CAudioDlg::LayoutForModel() {}

void CAudioDlg::LoadFromBox(std::uint32_t /*port*/) {}

void CAudioDlg::ApplyToBox() {}

void CAudioDlg::RestoreDefaults() {}

void CAudioDlg::RevertOnReturn() {}

} // namespace centre
