/*
 * Paints a button from two pixmaps loaded from the application's resources, chosen by whether it
 * is pressed. A state whose face is not loaded paints nothing.
 */
#include "SkinButton.h"

#include <QPainter>

namespace ui {

QString FacePath(const QString& name) {
    return QStringLiteral(":/faces/") + name;
}

SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

bool SkinButton::LoadBitmaps(const QString& upName, const QString& downName) {
    m_upName = upName;
    m_downName = downName;
    const bool upLoaded = m_up.load(FacePath(upName));
    const bool downLoaded = m_down.load(FacePath(downName));
    // A failed load leaves the slot empty, so a face from an earlier call is not shown under the
    // new name.
    if (!upLoaded) {
        m_up = QPixmap();
    }
    if (!downLoaded) {
        m_down = QPixmap();
    }
    update();
    return upLoaded && downLoaded;
}

const QPixmap& SkinButton::CurrentFace() const {
    return isDown() ? m_down : m_up;
}

QSize SkinButton::sizeHint() const {
    // The up face alone sets the size; 110 x 40 applies while it is empty.
    return m_up.isNull() ? QSize(110, 40) : m_up.size();
}

void SkinButton::paintEvent(QPaintEvent*) {
    const QPixmap& face = CurrentFace();
    if (face.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawPixmap(0, 0, face);
}

} // namespace ui
