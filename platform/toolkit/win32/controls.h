// The six control kinds on plain Win32: window classes of our own for the transparent label and
// the image button, and classes made from the system's BUTTON and EDIT classes for the others.
// Internal to the toolkit; everything here runs on the GUI thread.
#pragma once

#include "platform/toolkit/registry.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/win32/native.h"

#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace toolkit::detail {

// What a control needs to report its events, to be told apart and to be drawn.
struct ControlData {
    Kind kind = Kind::TransparentLabel;
    ControlRef ref;
    const ControlTemplate* design = nullptr;
    bool clone = false; // made by cloning design's control, directly behind it
    Picture picture;    // the one drawn
    bool multiLine = false;
    bool hovered = false;      // styled button
    bool pressed = false;      // image button: the press that captured the mouse
    bool programWrite = false; // edit box: the change under way is the program's own
    HFONT font = nullptr;      // transparent label
    std::string text;          // transparent label: its text, GBK
};

// Registers the window classes of our own kinds; true when they are there.
bool registerControlClasses(HINSTANCE instance);

// Makes the control of the design's kind as a child of parent, hidden, with its ControlData,
// placed, titled and pictured as initial says; clone: made by cloning design's control. nullptr
// on failure.
HWND createControl(HINSTANCE instance, HWND parent, const ControlTemplate& design, ControlRef ref,
                   bool clone, HFONT font, const native::Initial& initial);

// Every control's data by its window.
std::unordered_map<HWND, std::unique_ptr<ControlData>>& controlData();

// The ControlData of one of our controls, or nullptr.
ControlData* dataOf(HWND control);

// At the control's last message (WM_NCDESTROY): its data goes and the toolkit forgets it.
void forgetControl(HWND control);

// Handles what a control tells its parent (commands, owner drawing, colours), for the form
// windows and the group boxes alike. False when the message is not one of these.
bool handleChildMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The program's own write of a control's text: an edit box keeps the whole text and reports
// one content change.
void setControlText(HWND control, const std::string& gbk);

// A new picture for an image or styled button: redrawn at once, the image button's shape
// recomputed.
void setControlPicture(HWND control, Picture png);

// The procedures of the system's button and edit classes our own are made from, and the
// button's with the labels over the button drawn again after it has painted.
extern WNDPROC systemButtonProc;
extern WNDPROC systemEditProc;
LRESULT systemButtonPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Each kind's window procedure.
LRESULT CALLBACK labelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK imageButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK styledButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK editBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK checkBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK groupBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A transparent label painted again now, what lies behind it first.
void paintLabelNow(HWND hwnd, const ControlData& data);

// The image button's window region: the pixels of its picture that are not pure white.
void applyShape(HWND hwnd, const ControlData& data);

// The styled button's owner drawing.
void drawStyledButton(const DRAWITEMSTRUCT& item, const ControlData& data);

// Gives an edit box the characters, smaller than its font's if need be, at which widest (GBK)
// fits inside its border.
void showWhole(HWND box, HFONT font, const std::string& widest);

} // namespace toolkit::detail
