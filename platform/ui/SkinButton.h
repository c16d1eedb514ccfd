#pragma once
// A button painted from two named faces: the down face while it is pressed,
// the up face in every other state. The face is copied unscaled from the
// button's top-left corner and cut at its edges. The button's text is kept
// (and may be given a font) but never drawn; there is no focus, disabled or
// hover face.

#include <QAbstractButton>
#include <QPixmap>

namespace ui {

// Resource path of a face by its name.
QString FacePath(const QString& name);

class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent = nullptr);

    // Loads the up and down faces by name. A name without a face leaves that
    // slot empty (nothing is drawn for it). Returns true when both loaded.
    bool LoadBitmaps(const QString& upName, const QString& downName);

    QString UpFaceName() const { return m_upName; }
    QString DownFaceName() const { return m_downName; }
    // The face the button would paint in its present state.
    const QPixmap& CurrentFace() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_upName;
    QString m_downName;
    QPixmap m_up;
    QPixmap m_down;
};

} // namespace ui
