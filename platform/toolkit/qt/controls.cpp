#include "platform/toolkit/qt/controls.h"

#include "platform/toolkit/qt/native.h"

#include "platform/png/png.h"
#include "platform/toolkit/textFit.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QValidator>
#include <qdrawutil.h>

#include <cmath>
#include <limits>
#include <map>

namespace toolkit::detail {

const QImage& decodedPicture(Picture png, bool whiteIsTransparent) {
    static std::map<std::pair<const void*, bool>, QImage> cache; // GUI thread only
    const auto key = std::make_pair(static_cast<const void*>(png.data()), whiteIsTransparent);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QImage image;
    const png::Image decoded = png::decode(png);
    if (decoded.valid()) {
        // Premultiplied here rather than by QImage's converter, which may hand large pictures
        // to a thread pool.
        image = QImage(decoded.width, decoded.height, QImage::Format_ARGB32_Premultiplied);
        const std::uint8_t* src = decoded.rgba.data();
        for (int y = 0; y < decoded.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < decoded.width; ++x, src += 4) {
                const bool white = src[0] == 255 && src[1] == 255 && src[2] == 255;
                const int a = whiteIsTransparent && white ? 0 : src[3];
                row[x] = qRgba(src[0] * a / 255, src[1] * a / 255, src[2] * a / 255, a);
            }
        }
    }
    return cache.emplace(key, std::move(image)).first->second;
}

// ---- transparent label ------------------------------------------------------------------

TransparentLabel::TransparentLabel(QWidget* parent, bool multiLine)
    : QWidget(parent), multiLine_(multiLine) {
    // No background of its own: Qt repaints what lies behind, so a moved or changed label
    // leaves no remnant.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TransparentLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void TransparentLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setFont(font());
    if (!multiLine_) {
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
        return;
    }
    // Lines start at the top (placeLines); words wrap at the label's width.
    QString text = text_;
    text.remove(QLatin1Char('\r'));
    const QFont font = this->font();
    const QFontMetrics fm(font);
    // Every space is as wide as half a Chinese character, as in the fonts the texts were laid
    // out for: the countdown places its arrow over the button with seven spaces. Letter spacing
    // on the spaces widens each of them; word spacing would widen only the last of a run.
    QTextCharFormat space;
    space.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    space.setFontLetterSpacing(QFontInfo(font).pixelSize() / 2.0 -
                               QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    int count = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        QList<QTextLayout::FormatRange> spaces;
        for (qsizetype i = 0; i < paragraph.size(); ++i) {
            if (paragraph[i] != QLatin1Char(' ')) continue;
            qsizetype end = i;
            while (end < paragraph.size() && paragraph[end] == QLatin1Char(' '))
                ++end;
            spaces.append({static_cast<int>(i), static_cast<int>(end - i), space});
            i = end;
        }
        layout->setFormats(spaces);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width());
            ++count;
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    if (count == 0) return;
    // The ink of the first line above its baseline and of the last one from its baseline down.
    const auto lineText = [](const QTextLayout& layout, int i) {
        const QTextLine line = layout.lineAt(i);
        return layout.text().mid(line.textStart(), line.textLength());
    };
    QTextLayout *first = nullptr, *last = nullptr;
    for (const auto& layout : layouts) {
        if (layout->lineCount() == 0) continue;
        if (!first) first = layout.get();
        last = layout.get();
    }
    const QRect firstInk = fm.tightBoundingRect(lineText(*first, 0));
    const QRect lastInk = fm.tightBoundingRect(lineText(*last, last->lineCount() - 1));
    const LinePlaces places = placeLines(height(), count, fm.height(), fm.ascent(),
                                         firstInk.isNull() ? 0 : -firstInk.top(),
                                         lastInk.isNull() ? 0 : lastInk.bottom() + 1);
    int baseline = places.firstBaseline;
    for (const auto& layout : layouts) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            line.draw(&p, QPointF(0, baseline - fm.ascent() - line.y()));
            baseline += places.step;
        }
    }
}

void TransparentLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && events.mouseDown) events.mouseDown();
}

// ---- image button ---------------------------------------------------------------------------

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setPicture(Picture png) {
    picture_ = decodedPicture(png, false);
    // Only the picture's pixels that are not pure white take the mouse; the rest of the
    // rectangle belongs to the window behind.
    QRegion region;
    for (int y = 0; y < std::min(picture_.height(), height()); ++y) {
        int runStart = -1;
        for (int x = 0; x <= std::min(picture_.width(), width()); ++x) {
            bool clickable = false;
            if (x < std::min(picture_.width(), width())) {
                const QColor c = QColor::fromRgba(picture_.pixel(x, y));
                clickable = !(c.red() == 255 && c.green() == 255 && c.blue() == 255);
            }
            if (clickable && runStart < 0) runStart = x;
            if (!clickable && runStart >= 0) {
                region += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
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

// ---- styled button --------------------------------------------------------------------------

StyledButton::StyledButton(QWidget* parent) : QAbstractButton(parent) {
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(12);
    setFont(f);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (events.clicked) events.clicked();
    });
}

void StyledButton::setPicture(Picture png) {
    picture_ = decodedPicture(png, true);
    update();
}

void StyledButton::enterEvent(QEnterEvent* e) {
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
    if (hovered_ && !down) {
        // A lighter shade of the face colour, halfway to white.
        face = QColor((face.red() + 255) / 2, (face.green() + 255) / 2, (face.blue() + 255) / 2);
    }
    p.fillRect(rect(), face);
    const int shift = down ? 1 : 0;
    p.save();
    p.setClipRect(rect());
    p.drawImage(shift, shift, picture_);
    p.setPen(pal.color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(rect().translated(shift, shift), Qt::AlignCenter, text());
    p.restore();
    if (down || hovered_) qDrawShadePanel(&p, rect(), pal, down, 1);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// ---- edit box -------------------------------------------------------------------------------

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

// ---- check box and group box ------------------------------------------------------------------

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked is emitted for the user's clicks only, never for setChecked.
    connect(this, &QCheckBox::clicked, this, [this] {
        if (events.clicked) events.clicked();
    });
}

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

} // namespace toolkit::detail
