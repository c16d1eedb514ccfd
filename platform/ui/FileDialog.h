#pragma once
// File-open and file-save dialogs asked for the Windows way: a filter string
// of "description|pattern|" pairs, a default extension that is added to a
// name typed without one, and a proposed file name or starting folder.
// A replaceable hook stands in for the dialog in tests.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace ui {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind;
    QStringList nameFilters; // Qt form of the Windows filter string
    QString defaultSuffix;   // without the dot
    QString initialPath;     // a folder, or a folder and a proposed name
    bool mustExist;          // only existing files may be chosen
    // Save: ask "Do you want to replace it?" when the chosen file exists.
    // Off for a save that only updates its part of an existing file.
    bool askBeforeReplacing = true;
};

// "ini Files(*.ini)|*.ini|" -> {"ini Files(*.ini)"}; a description that does
// not end with its patterns in brackets gets them appended.
QStringList NameFiltersFromWindowsFilter(const QString& windowsFilter);

// Returns the chosen path, or an empty string when the user cancelled.
QString RunFileDialog(QWidget* parent, const FileDialogRequest& request);

using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

} // namespace ui
