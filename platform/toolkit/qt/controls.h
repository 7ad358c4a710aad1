// The six control kinds, each a small Qt widget drawing and behaving as designed.
// Internal to the toolkit.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace toolkit::detail {

// Decoded pictures, cached by the address of their PNG bytes (pictures live as long as the
// program). whiteIsTransparent drops pure-white pixels, as the styled button draws them.
const QImage& decodedPicture(Picture png, bool whiteIsTransparent);

// What a control needs to report its events.
struct EventSink {
    std::function<void()> clicked;
    std::function<void()> contentChanged;
    std::function<void()> mouseDown;
};

class TransparentLabel : public QWidget {
  public:
    TransparentLabel(QWidget* parent, bool multiLine);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    EventSink events;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    QString text_;
    bool multiLine_;
};

// Shows its picture in every state and takes the mouse only where the picture is not pure white.
class ImageButton : public QWidget {
  public:
    explicit ImageButton(QWidget* parent);
    void setPicture(Picture png);
    EventSink events;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    QImage picture_;
    bool pressed_ = false;
};

// Flat button: picture at the top-left corner, bold caption centred over it.
class StyledButton : public QAbstractButton {
  public:
    explicit StyledButton(QWidget* parent);
    void setPicture(Picture png);
    EventSink events;

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    QImage picture_;
    bool hovered_ = false;
};

// An edit box under its form's rules: typing takes the characters the form lets through; typing
// and pasting stop at the form's limit, while the program's own writes keep their whole text;
// pasted text is not filtered; leaving the box gives the content the form's normal form.
// contentChanged fires for every change.
class EditBox : public QLineEdit {
  public:
    EditBox(QWidget* parent, const ControlTemplate& design);
    // The program's own write: always reports one content change, as typing would.
    void setContent(const QString& text);
    EventSink events;

    // Makes the characters smaller than the box's font until widest fits between the frame's
    // sides, where the text begins right inside the frame. For a box of its final size.
    void showWhole(const QString& widest);

    // What a change by the user from before to after may keep under a limit of that many
    // characters: an insertion is cut to what fits beside the text it keeps; nothing when none
    // of it fits. Deleting is never refused. cursor is set behind what was kept.
    static std::optional<QString> limited(const QString& before, const QString& after, int limit,
                                          int& cursor);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    friend class LengthLimit;
    const ControlTemplate& design_;
    bool programWrite_ = false; // setContent reports its change itself
    bool unlimited_ = false;    // a write by the program: the limit does not apply
    QString before_;            // the content before the change under way
};

class CheckBox : public QCheckBox {
  public:
    CheckBox(const QString& caption, QWidget* parent);
    EventSink events;
};

class GroupBox : public QGroupBox {
  public:
    GroupBox(const QString& title, QWidget* parent);
};

} // namespace toolkit::detail
