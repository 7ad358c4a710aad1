// What the X11 benchmark tools share: a window's title, and errors about windows that vanish.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

// Windows can vanish between an event and our request about them; such errors are expected.
inline int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window's _NET_WM_NAME (UTF-8), or its WM_NAME; empty without either.
inline std::string nameOf(Display* d, Window w) {
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    if (name.empty()) {
        char* plain = nullptr;
        if (XFetchName(d, w, &plain) && plain) name = plain;
        if (plain) XFree(plain);
    }
    return name;
}
