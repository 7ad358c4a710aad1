// The image button: its picture in every state, clickable where the picture is not white.
#include "platform/toolkit/qt/controls.h"

#include "platform/png/png.h"
#include "platform/toolkit/pictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace toolkit::detail {

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setPicture(Picture png) {
    picture_ = decodedPicture(png, false);
    // Only the picture's pixels that are not pure white take the mouse; the rest of the
    // rectangle belongs to the window behind.
    QRegion region;
    const png::Image decoded = png::decode(png);
    for (const Run& run :
         clickableRuns(decoded.rgba.data(), decoded.width, decoded.height, width(), height()))
        region += QRect(run.left, run.top, run.width, 1);
    // An empty region would mean "no mask"; a picture with nothing clickable gets a mask that
    // lies outside the control.
    setMask(region.isEmpty() ? QRegion(width(), height(), 1, 1) : region);
    update();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void ImageButton::mousePressEvent(QMouseEvent* e) {
    // The press grabs the mouse (Qt's implicit grab) until the release.
    if (e->button() == Qt::LeftButton) pressed_ = true;
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (mask().contains(e->position().toPoint()) && events.clicked) events.clicked();
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is a press like any other.
    mousePressEvent(e);
}

} // namespace toolkit::detail
