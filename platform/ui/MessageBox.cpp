/*
 * Shows a message box or beeps, unless a hook has been set to answer in its place. Each hook is a
 * function-local static, empty until set, and is looked up again at every call.
 */
#include "MessageBox.h"

#include <QApplication>

namespace ui {

namespace {
MessageBoxHook& messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}
BeepHook& beepHook() {
    static BeepHook hook;
    return hook;
}
} // namespace

QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                       QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons) {
    if (messageBoxHook()) {
        // The hook gets the caption as given, even when empty; the application's name is filled in
        // only for a real box.
        return messageBoxHook()(text, caption);
    }
    QMessageBox box(icon, caption.isEmpty() ? QApplication::applicationName() : caption, text,
                    buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Beep(BeepKind kind) {
    if (beepHook()) {
        beepHook()(kind);
        return;
    }
    QApplication::beep();
}

void SetMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook() = std::move(hook);
}

void SetBeepHook(BeepHook hook) {
    beepHook() = std::move(hook);
}

} // namespace ui
