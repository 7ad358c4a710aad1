// The edit box under its form's rules.
#include "platform/toolkit/qt/controls.h"

#include "platform/toolkit/qt/native.h"
#include "platform/toolkit/textFit.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <cmath>

namespace toolkit::detail {

// Every change of a line edit's text, typed, pasted, dropped or undone, passes its validator;
// setText's too, which is why the box says when the change is the program's own. A length
// limit of QLineEdit's own would cut the program's writes as well.
class LengthLimit final : public QValidator {
  public:
    explicit LengthLimit(EditBox* box) : QValidator(box), box_(box) {}

    State validate(QString& input, int& cursor) const override {
        const int limit = box_->design_.typedLimit;
        if (box_->unlimited_ || limit <= 0) return Acceptable;
        std::optional<QString> kept = EditBox::limited(box_->before_, input, limit, cursor);
        if (!kept) return Invalid; // the box keeps its text, as when a fifth character is typed
        input = std::move(*kept);
        return Acceptable;
    }

  private:
    EditBox* box_;
};

EditBox::EditBox(QWidget* parent, const ControlTemplate& design)
    : QLineEdit(parent), design_(design) {
    setFrame(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setValidator(new LengthLimit(this));
    connect(this, &QLineEdit::textChanged, this, [this] {
        before_ = text();
        if (!programWrite_ && events.contentChanged) events.contentChanged();
    });
}

void EditBox::setContent(const QString& text) {
    programWrite_ = true;
    unlimited_ = true;
    setText(text);
    unlimited_ = false;
    programWrite_ = false;
    if (events.contentChanged) events.contentChanged();
}

void EditBox::showWhole(const QString& widest) {
    // Qt keeps a margin of its own of 2 pixels on each side of the text, inside the frame's: a
    // box 25 pixels wide would show a little over 3 digits.
    constexpr int qtMargin = 2;
    setTextMargins(-qtMargin, 0, -qtMargin, 0);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // The cursor behind the last character takes a column too, or the box scrolls as it is
    // typed.
    const int room = inside.width() - 1;
    QFont f = font();
    const int largest = QFontInfo(f).pixelSize();
    f.setPixelSize(detail::largestFittingHeight(largest, [&](int height) {
        QFont sized = f;
        sized.setPixelSize(height);
        return std::ceil(QFontMetricsF(sized).horizontalAdvance(widest)) <= room;
    }));
    setFont(f);
}

std::optional<QString> EditBox::limited(const QString& before, const QString& after, int limit,
                                        int& cursor) {
    if (after.size() <= limit) return after;
    // The change replaced before's middle with after's: what both share at the start and at
    // the end was kept.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const qsizetype inserted = after.size() - head - tail;
    if (inserted == 0) return after; // a deletion from a longer text the program wrote
    const qsizetype room = limit - head - tail;
    if (room <= 0) return std::nullopt;
    cursor = static_cast<int>(head + room);
    return after.left(head + room) + after.right(tail);
}

void EditBox::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    const bool command =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (design_.takesTyped && !command && !typed.isEmpty()) {
        const QList<uint> characters = typed.toUcs4();
        if (characters.size() == 1 && QChar::isPrint(characters[0]) &&
            !design_.takesTyped(characters[0])) {
            e->accept(); // refused
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void EditBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (!design_.normalised) return;
    const QString n = toQString(design_.normalised(toGbk(text())));
    if (n != text()) {
        unlimited_ = true; // the number the box holds, however long
        setText(n);        // raises contentChanged through textChanged
        unlimited_ = false;
    }
}

} // namespace toolkit::detail
