#pragma once
// Message boxes and beeps. Both go through a replaceable hook so that window
// tests can answer a message box before it opens and hear the beeps; without
// a hook a real QMessageBox is shown modally and QApplication::beep() sounds.
// Call on the user-interface thread.

#include <QMessageBox>
#include <QString>
#include <functional>

namespace ui {

enum class BeepKind { Ok, Error };

// Shows `text` with `caption` (an empty caption gets the application's name,
// as Windows does) and an OK button; returns the button pressed.
QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                       QMessageBox::Icon icon = QMessageBox::Warning,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

void Beep(BeepKind kind);

using MessageBoxHook =
    std::function<QMessageBox::StandardButton(const QString& text, const QString& caption)>;
using BeepHook = std::function<void(BeepKind)>;

// Replaces the message box or beep with `hook`; an empty hook restores the
// real one.
void SetMessageBoxHook(MessageBoxHook hook);
void SetBeepHook(BeepHook hook);

} // namespace ui
