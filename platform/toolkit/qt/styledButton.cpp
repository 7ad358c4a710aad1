// The styled button: flat, its picture at the top-left corner, its bold caption over it.
#include "platform/toolkit/qt/controls.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace toolkit::detail {

// The bold 12-pixel font is fixed here. WA_Hover makes Qt repaint when the mouse enters or leaves.
StyledButton::StyledButton(QWidget* parent) : QAbstractButton(parent) {
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(12);
    setFont(f);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click is forwarded only while a handler is set in events.
        if (events.clicked) events.clicked();
    });
}

void StyledButton::setPicture(Picture png) {
    picture_ = decodedPicture(png, true);
    // update schedules a repaint, so the new picture shows on the next paint.
    update();
}

void StyledButton::enterEvent(QEnterEvent* e) {
    // hovered_ selects the lighter face and the raised panel in paintEvent.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void StyledButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const bool down = isDown();
    QColor face = pal.color(QPalette::Button);
    // Only a hovered button that is not pressed lightens. For example, a face of 240 becomes (240
    // + 255) / 2 = 247 in each channel.
    if (hovered_ && !down) {
        // A lighter shade of the face colour, halfway to white.
        face = QColor((face.red() + 255) / 2, (face.green() + 255) / 2, (face.blue() + 255) / 2);
    }
    p.fillRect(rect(), face);
    // A pressed button draws its picture and caption one pixel down and right.
    const int shift = down ? 1 : 0;
    p.save();
    // The clip keeps a picture larger than the button inside it.
    p.setClipRect(rect());
    p.drawImage(shift, shift, picture_);
    p.setPen(pal.color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(rect().translated(shift, shift), Qt::AlignCenter, text());
    p.restore();
    // The panel is sunken when the button is pressed and raised when it is only hovered; a button
    // at rest has no border.
    if (down || hovered_) qDrawShadePanel(&p, rect(), pal, down, 1);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The focus frame is inset three pixels from each edge.
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

} // namespace toolkit::detail
