#pragma once
// A dialog in the Windows sense: a window whose controls are addressed by
// their resource ids. The controls are made from a template table (id, kind,
// initial text) and then placed in pixels, shown, hidden, enabled and given
// fonts by id, which is how the pages and windows of both programs are
// written.

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <span>

class QAbstractButton;

namespace ui {

enum class ControlKind {
    Static,        // static text (QLabel)
    GroupBox,      // frame with a caption, drawn behind the other controls
    PushButton,    // standard push button
    DefaultButton, // push button that Enter presses
    SkinButton,    // owner-drawn button painted from two named faces
    CheckBox,      // auto check box
    Edit,          // single-line edit box
    ReadOnlyEdit,  // single-line edit box the user cannot change
    ComboBox,      // drop-down list
    Slider,        // horizontal trackbar
    ProgressBar,   // progress bar, range 0-100 until set
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
};

class Dialog : public QWidget {
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);

    // Makes the controls of a template. Call once, from the constructor of
    // the concrete dialog. Group boxes are kept behind the other controls.
    void CreateControls(std::span<const ControlTemplate> controls);

    // The control with this id, or nullptr.
    QWidget* item(int id) const;
    template <typename T> T* itemAs(int id) const { return qobject_cast<T*>(item(id)); }

    void SetItemText(int id, const QString& text);
    QString ItemText(int id) const;
    void MoveItem(int id, int x, int y, int width, int height);
    void ShowItem(int id, bool show);
    void EnableItem(int id, bool enable);
    void SetItemFont(int id, const QFont& font);
    // True unless the control itself was hidden (whatever its parents are).
    bool IsItemShown(int id) const;

    // Runs `handler` when the button control `id` is clicked (BN_CLICKED).
    void OnClicked(int id, std::function<void()> handler);

private:
    std::map<int, QWidget*> m_controls;
};

} // namespace ui
