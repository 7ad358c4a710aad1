// The transparent label: its text over what lies behind it.
#include "platform/toolkit/qt/controls.h"

#include "platform/toolkit/textFit.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace toolkit::detail {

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

} // namespace toolkit::detail
