/*
 * Builds a dialog's child controls from a table and then reaches each of them by its numeric id.
 * CreateControls fills m_controls, and the methods that take an id look there through item(), so
 * they find nothing until it has run. With an unknown id, changes are skipped and queries give
 * null, an empty string or false. Qt's parent ownership deletes the controls; the map only points
 * at them.
 */
#include "Dialog.h"

#include "SkinButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace ui {

namespace {

// Combo boxes, sliders and progress bars ignore the table's text; a null text counts as empty.
QWidget* makeControl(const ControlTemplate& t, QWidget* parent) {
    const QString text = QString::fromUtf8(t.text ? t.text : "");
    switch (t.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(text, parent);
        // Left to itself, QLabel guesses the format and would render text that looks like HTML as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::PushButton:
        return new QPushButton(text, parent);
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(true);
        return button;
    }
    case ControlKind::SkinButton: {
        auto* button = new SkinButton(parent);
        button->setText(text);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(t.kind == ControlKind::ReadOnlyEdit);
        return edit;
    }
    case ControlKind::ComboBox:
        return new QComboBox(parent);
    case ControlKind::Slider:
        return new QSlider(Qt::Horizontal, parent);
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    }
    return nullptr;
}

} // namespace

Dialog::Dialog(QWidget* parent) : QWidget(parent) {}

void Dialog::CreateControls(std::span<const ControlTemplate> controls) {
    for (const ControlTemplate& t : controls) {
        QWidget* control = makeControl(t, this);
        control->setObjectName(QString::number(t.id));
        // When an id repeats, the map keeps the later control; the earlier one stays in the dialog
        // but is out of reach by id.
        m_controls[t.id] = control;
        if (t.kind == ControlKind::GroupBox) {
            // Siblings made later stack on top, so a frame listed after the controls it surrounds
            // would otherwise cover them.
            control->lower();
        }
    }
}

QWidget* Dialog::item(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void Dialog::SetItemText(int id, const QString& text) {
    // A missing control is null, so every cast below yields null and nothing happens. The
    // QAbstractButton case takes push buttons, check boxes and skin buttons alike.
    QWidget* control = item(id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (control) {
        // Kinds without a case above, such as a slider, keep the text as a window title, which a
        // child widget does not show but ItemText reads back.
        control->setWindowTitle(text);
    }
}

QString Dialog::ItemText(int id) const {
    QWidget* control = item(id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    return control ? control->windowTitle() : QString();
}

void Dialog::MoveItem(int id, int x, int y, int width, int height) {
    if (QWidget* control = item(id)) {
        control->setGeometry(x, y, width, height);
    }
}

void Dialog::ShowItem(int id, bool show) {
    if (QWidget* control = item(id)) {
        control->setVisible(show);
    }
}

void Dialog::EnableItem(int id, bool enable) {
    if (QWidget* control = item(id)) {
        control->setEnabled(enable);
    }
}

void Dialog::SetItemFont(int id, const QFont& font) {
    if (QWidget* control = item(id)) {
        control->setFont(font);
    }
}

bool Dialog::IsItemShown(int id) const {
    const QWidget* control = item(id);
    // isVisible() would also be false while the dialog itself is not shown.
    return control && !control->isHidden();
}

// Each call adds a connection, so a second handler for the same id runs after the first instead of
// replacing it. An id that is no button is ignored.
void Dialog::OnClicked(int id, std::function<void()> handler) {
    if (auto* button = qobject_cast<QAbstractButton*>(item(id))) {
        connect(button, &QAbstractButton::clicked, this,
                [handler = std::move(handler)] { handler(); });
    }
}

} // namespace ui
