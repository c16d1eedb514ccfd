#include "CConfigDlg.h"

#include "ConfigIds.h"
#include "ConfigTransfer.h"
#include "FileDialog.h"
#include "Fonts.h"
#include "RegisterSet.h"
#include "SkinButton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <array>

namespace centre {

namespace {

using namespace config_ids;

const std::array<ui::ControlTemplate, 5> kTemplate = {{
    {kImportButton, ui::ControlKind::SkinButton, ""},
    {kExportButton, ui::ControlKind::SkinButton, ""},
    {kProgressBar, ui::ControlKind::ProgressBar, ""},
    {kGroupBox, ui::ControlKind::GroupBox, ""},
    {kStatusText, ui::ControlKind::Static, ""},
}};

const char* const kFilter = "ini Files(*.ini)|*.ini|";
const char* const kDefaultExtension = "bin";
const char* const kProposedName = "Tessivar.ini";

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

CConfigDlg::CConfigDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {
    CreateControls(kTemplate);
    itemAs<QLabel>(kStatusText)->setWordWrap(true);
    OnClicked(kImportButton, [this] { OnImport(); });
    OnClicked(kExportButton, [this] { OnExport(); });
}

void CConfigDlg::CopyFromHost() {
    m_hBox = m_host.BoxHandle();
    m_nFirmware = m_host.Firmware();
}

void CConfigDlg::LayoutForModel() {
    CopyFromHost();
    const QFont font = ui::PointFont(120);
    for (const ui::ControlTemplate& control : kTemplate) {
        SetItemFont(control.id, font);
    }
    SetItemText(kImportButton, QStringLiteral("Import"));
    MoveItem(kImportButton, 80, 80, 128, 128);
    SetItemText(kExportButton, QStringLiteral("ExPort"));
    MoveItem(kExportButton, 290, 80, 128, 128);
    MoveItem(kProgressBar, 30, 275, 450, 28);
    SetItemText(kGroupBox, QStringLiteral("Config"));
    MoveItem(kGroupBox, 50, 35, 400, 200);
    // Between the frame and the bar: the page area below y 310 lies outside
    // the main window's client area.
    MoveItem(kStatusText, 30, 237, 450, 36);
    itemAs<ui::SkinButton>(kImportButton)->LoadBitmaps("IMPORT_U_BTU", "IMPORT_BTU");
    itemAs<ui::SkinButton>(kExportButton)->LoadBitmaps("EXPORT_U_BTU", "EXPORT_D_BTU");
}

TransferProgress CConfigDlg::BarProgress() {
    auto* bar = itemAs<QProgressBar>(kProgressBar);
    // A range of 0-0 would turn the bar into a busy indicator; an empty
    // transfer shows an empty bar instead.
    return {[bar](int maximum) { bar->setRange(0, std::max(maximum, 1)); },
            [bar](int position) { bar->setValue(position); }};
}

bool CConfigDlg::BeginTransfer(const QString& chosenPath) {
    // The handle and firmware version are taken now, not at layout: the box
    // may have been reconnected or updated since the page was laid out.
    CopyFromHost();
    if (chosenPath.isEmpty()) {
        return false;
    }
    m_strPath = chosenPath;
    SetItemText(kStatusText, QString());
    return true;
}

void CConfigDlg::OnExport() {
    // A save dialog must let the user name a new file, so the file need not
    // exist yet. An existing file is not replaced but updated (only the
    // firmware's section changes), so there is nothing to confirm.
    const QString path = ui::RunFileDialog(
        this, {ui::FileDialogKind::Save, ui::NameFiltersFromWindowsFilter(kFilter),
               kDefaultExtension, QDir::current().filePath(kProposedName), false, false});
    if (!BeginTransfer(path)) {
        return;
    }
    const ExportOutcome outcome = ExportRegisters(m_hBox, LocalPath(m_strPath),
                                                  ConfigSectionName(m_nFirmware), BarProgress());
    switch (outcome.result) {
    case ExportOutcome::Result::Written:
        SetItemText(kStatusText, tr("Exported %1 registers.").arg(kConfigRegisterCount));
        break;
    case ExportOutcome::Result::FileUnreadable:
        SetItemText(kStatusText,
                    tr("Export stopped: the file could not be read. It was not changed."));
        break;
    case ExportOutcome::Result::ReadFailed:
        SetItemText(kStatusText,
                    tr("Export stopped: register 0x%1 could not be read. The file was not changed.")
                        .arg(QString::number(outcome.failedRegister, 16)
                                 .toUpper()
                                 .rightJustified(4, QLatin1Char('0'))));
        break;
    case ExportOutcome::Result::SaveFailed:
        SetItemText(kStatusText, tr("Export failed: the file could not be written (%1). It was "
                                    "not changed.")
                                     .arg(QString::fromStdString(outcome.error)));
        break;
    }
}

void CConfigDlg::OnImport() {
    const QString path = ui::RunFileDialog(this, {ui::FileDialogKind::Open,
                                                  ui::NameFiltersFromWindowsFilter(kFilter),
                                                  kDefaultExtension, QDir::currentPath(), true});
    if (!BeginTransfer(path)) {
        return;
    }
    const ImportOutcome outcome = ImportRegisters(m_hBox, LocalPath(m_strPath),
                                                  ConfigSectionName(m_nFirmware), BarProgress());
    switch (outcome.result) {
    case ImportOutcome::Result::Written:
        SetItemText(kStatusText, tr("Imported %1 registers.").arg(outcome.entries));
        break;
    case ImportOutcome::Result::NoSection:
        // A file without this firmware version's settings imports nothing,
        // as it always has, without a word.
        break;
    case ImportOutcome::Result::FileUnreadable:
        SetItemText(kStatusText, tr("Import stopped: the file could not be read."));
        break;
    case ImportOutcome::Result::TooManyEntries:
        SetItemText(kStatusText, tr("Import refused: the file lists %1 entries, at most %2 are "
                                    "allowed. Nothing was written.")
                                     .arg(outcome.entries)
                                     .arg(kMaxImportEntries));
        break;
    }
}

} // namespace centre
