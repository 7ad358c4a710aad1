// The controls of every kind made for a form or as clones, each of its own small class.
#include "platform/toolkit/qt/controls.h"
#include "platform/toolkit/qt/native.h"

namespace toolkit::native {

using namespace detail;

Native makeControl(const ControlTemplate& design, ControlRef ref, Native container, Native behind,
                   const Initial& initial) {
    QWidget* w = nullptr;
    QWidget* parent = widget(container);
    const QString text = toQString(initial.text);
    // Each kind makes its own widget class. Most take the text converted from GBK, and the
    // clickable ones get their design's handler.
    switch (design.kind) {
    case Kind::TransparentLabel: {
        auto* label = new TransparentLabel(parent, design.multiLine);
        label->setText(text);
        // Each handler holds this control's own reference and its design's handler by value. A
        // clone made from the same design therefore raises with its own reference.
        label->events.mouseDown = [ref, h = design.onMouseDown] { raise(h, ref); };
        w = label;
        break;
    }
    case Kind::ImageButton: {
        auto* button = new ImageButton(parent);
        button->setGeometry(initial.left, initial.top, design.width, design.height);
        if (!initial.picture.empty()) button->setPicture(initial.picture);
        button->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = button;
        break;
    }
    case Kind::StyledButton: {
        auto* button = new StyledButton(parent);
        button->setText(text);
        if (!initial.picture.empty()) button->setPicture(initial.picture);
        button->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = button;
        break;
    }
    case Kind::EditBox: {
        auto* box = new EditBox(parent, design);
        box->setContent(text); // whole, as every program write; no handler to tell yet
        // Every change of the content reports one content change.
        box->events.contentChanged = [box, ref, h = design.onContentChanged] {
            // The box's current text is converted to GBK and passed with the reference and the
            // design's handler.
            contentChanged(ref, toGbk(box->text()), h);
        };
        w = box;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new CheckBox(text, parent);
        box->events.clicked = [ref, h = design.onClicked] { raise(h, ref); };
        w = box;
        break;
    }
    case Kind::GroupBox:
        w = new GroupBox(text, parent);
        break;
    }
    // The place comes from initial and the size from the design, so a clone keeps its design's
    // size.
    w->setGeometry(initial.left, initial.top, design.width, design.height);
    // Only an edit box whose design has a whole text shows it. That text is held as UTF-8, unlike
    // the GBK initial text.
    if (auto* box = dynamic_cast<EditBox*>(w); box && !design.wholeText.empty())
        box->showWhole(fromUtf8(design.wholeText));
    w->setFocusPolicy(design.tabStop ? Qt::StrongFocus : Qt::NoFocus);
    // Made hidden; it becomes visible only when shown.
    w->hide();
    // A clone goes directly under the control it is cloned from. A form's control is lowered to
    // the bottom, so the ones made earlier lie on top of it.
    if (behind) {
        w->stackUnder(widget(behind));
    } else {
        w->lower(); // earlier controls lie on top
    }
    // The core hears of the widget's destruction, whatever causes it, through controlGone(ref).
    QObject::connect(w, &QObject::destroyed, [ref] { controlGone(ref); });
    return w;
}

} // namespace toolkit::native
