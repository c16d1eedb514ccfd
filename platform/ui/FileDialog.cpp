/*
 * Turns Windows filter strings into Qt name filters and runs a modal file dialog from a request.
 * An installed hook answers instead, and then no dialog is built. The hook is a function-local
 * static without a lock, so setting it must not overlap with a request on another thread.
 */
#include "FileDialog.h"

#include <QFileDialog>

namespace ui {

namespace {
FileDialogHook& fileDialogHook() {
    static FileDialogHook hook;
    return hook;
}
} // namespace

QStringList NameFiltersFromWindowsFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split('|');
    QStringList filters;
    // Takes two parts per step; the empty part after a closing "|" has no partner and is left out.
    // "Pictures|*.bmp;*.jpg|" gives "Pictures (*.bmp *.jpg)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() || patterns.isEmpty()) {
            break;
        }
        const QString qtPatterns = QString(patterns).replace(';', ' ');
        // Qt reads the patterns from the description's own brackets, so the pattern half goes
        // unused here.
        if (description.endsWith(')')) {
            filters << description;
        } else {
            filters << description + " (" + qtPatterns + ")";
        }
    }
    return filters;
}

QString RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    if (fileDialogHook()) {
        return fileDialogHook()(request);
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(request.kind == FileDialogKind::Open ? QFileDialog::AcceptOpen
                                                              : QFileDialog::AcceptSave);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.askBeforeReplacing);
    dialog.setNameFilters(request.nameFilters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    const QFileInfo initial(request.initialPath);
    if (initial.isDir()) {
        dialog.setDirectory(initial.absoluteFilePath());
    } else {
        // A path that is no existing folder is split: its parent folder opens and its last part is
        // the proposed name.
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

void SetFileDialogHook(FileDialogHook hook) {
    fileDialogHook() = std::move(hook);
}

} // namespace ui
