// Properties of windows and controls, on the GUI thread.
#include "platform/toolkit/qt/native.h"

namespace toolkit::native {

using namespace detail;

Area place(Native n, bool window) {
    const QWidget* w = widget(n);
    if (window) return {w->x(), w->y(), w->frameGeometry().width(), w->frameGeometry().height()};
    return {w->x(), w->y(), w->width(), w->height()};
}

// The unnamed flag is not used; a missing coordinate keeps the current one, so left 10 with no top
// moves the widget only sideways.
void move(Native n, bool, std::optional<int> left, std::optional<int> top) {
    QWidget* w = widget(n);
    w->move(left.value_or(w->x()), top.value_or(w->y()));
}

bool visible(Native n) {
    // isHidden reads the widget's own hidden flag, so a control that was not hidden itself counts
    // as visible even while its window is hidden.
    return !widget(n)->isHidden();
}

void setVisible(Native n, bool, bool value) {
    widget(n)->setVisible(value);
}

// The text is converted to GBK. The casts are tried from the most specific kind down to
// QAbstractButton, and any other widget gives an empty string.
std::string text(Native n, bool window) {
    QWidget* w = widget(n);
    if (window) return toGbk(w->windowTitle());
    if (auto* label = dynamic_cast<TransparentLabel*>(w)) return toGbk(label->text());
    if (auto* box = dynamic_cast<QLineEdit*>(w)) return toGbk(box->text());
    if (auto* group = dynamic_cast<QGroupBox*>(w)) return toGbk(group->title());
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) return toGbk(button->text());
    return {};
}

// Edit boxes take the text through setContent rather than the line edit's own setter; a widget of
// no listed kind keeps its text.
void setText(Native n, bool window, std::string_view gbk) {
    QWidget* w = widget(n);
    const QString text = toQString(gbk);
    if (window) {
        w->setWindowTitle(text);
    } else if (auto* label = dynamic_cast<TransparentLabel*>(w)) {
        label->setText(text);
    } else if (auto* box = dynamic_cast<EditBox*>(w)) {
        box->setContent(text);
    } else if (auto* group = dynamic_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
}

// The native must be a QCheckBox, because the cast is not checked.
bool checked(Native checkBox) {
    return static_cast<QCheckBox*>(widget(checkBox))->isChecked();
}

void setChecked(Native checkBox, bool value) {
    static_cast<QCheckBox*>(widget(checkBox))->setChecked(value);
}

// A widget that is neither kind of button ignores the picture.
void setPicture(Native button, Picture png) {
    QWidget* w = widget(button);
    if (auto* image = dynamic_cast<ImageButton*>(w)) image->setPicture(png);
    if (auto* styled = dynamic_cast<StyledButton*>(w)) styled->setPicture(png);
}

} // namespace toolkit::native
