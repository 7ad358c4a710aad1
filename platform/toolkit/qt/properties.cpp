// Properties of windows and controls, read and set from any thread.
#include "platform/toolkit/qt/registry.h"

namespace toolkit {

using namespace detail;

namespace {

void setWidgetText(ControlRef ref, const QString& text) {
    QWidget* w = widgetOf(ref);
    if (!w) return;
    if (ref.control == 0) {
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

QString widgetText(ControlRef ref) {
    QWidget* w = widgetOf(ref);
    if (!w) return {};
    if (ref.control == 0) return w->windowTitle();
    if (auto* label = dynamic_cast<TransparentLabel*>(w)) return label->text();
    if (auto* box = dynamic_cast<QLineEdit*>(w)) return box->text();
    if (auto* group = dynamic_cast<QGroupBox*>(w)) return group->title();
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) return button->text();
    return {};
}

} // namespace

// ---- properties -------------------------------------------------------------------------------

int left(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w ? w->x() : 0;
    });
}

int top(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w ? w->y() : 0;
    });
}

int width(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w ? (ref.control == 0 ? w->frameGeometry().width() : w->width()) : 0;
    });
}

int height(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w ? (ref.control == 0 ? w->frameGeometry().height() : w->height()) : 0;
    });
}

void setLeft(ControlRef ref, int value) {
    callOnGui([=] {
        if (QWidget* w = widgetOf(ref)) w->move(value, w->y());
    });
}

void setTop(ControlRef ref, int value) {
    callOnGui([=] {
        if (QWidget* w = widgetOf(ref)) w->move(w->x(), value);
    });
}

bool visible(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w && !w->isHidden();
    });
}

void setVisible(ControlRef ref, bool value) {
    callOnGui([=] {
        if (QWidget* w = widgetOf(ref)) w->setVisible(value);
    });
}

bool enabled(ControlRef ref) {
    return onGui([=] {
        QWidget* w = widgetOf(ref);
        return w && w->isEnabled();
    });
}

std::string text(ControlRef ref) {
    if (!isGuiThread()) {
        if (std::optional<std::string> box = editTexts().get(ref)) return std::move(*box);
    }
    return onGui([=] { return toGbk(widgetText(ref)); });
}

void setText(ControlRef ref, std::string_view gbk) {
    const QString text = toQString(gbk);
    callOnGui([&] { setWidgetText(ref, text); });
}

std::string tag(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->tag : std::string();
    });
}

void setTag(ControlRef ref, std::string_view gbk) {
    callOnGui([&] {
        if (ControlEntry* c = controlEntry(ref)) c->tag = std::string(gbk);
    });
}

bool checked(ControlRef ref) {
    return onGui([=] {
        auto* box = dynamic_cast<QCheckBox*>(widgetOf(ref));
        return box && box->isChecked();
    });
}

void setChecked(ControlRef ref, bool value) {
    callOnGui([=] {
        if (auto* box = dynamic_cast<QCheckBox*>(widgetOf(ref))) box->setChecked(value);
    });
}

void setPicture(ControlRef ref, Picture png) {
    callOnGui([=] {
        ControlEntry* c = controlEntry(ref);
        if (!c) return;
        c->picture = png;
        QWidget* w = c->widget;
        if (auto* image = dynamic_cast<ImageButton*>(w)) image->setPicture(png);
        if (auto* styled = dynamic_cast<StyledButton*>(w)) styled->setPicture(png);
    });
}

Picture picture(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->picture : Picture{};
    });
}

} // namespace toolkit
