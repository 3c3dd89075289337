#pragma once

// Include in exactly one source file of a program that runs the plug-in in
// an offscreen QApplication (widget tests, the host window).
//
// Qt's offscreen platform keeps its screen objects until the process ends;
// LeakSanitizer (when linked in) must not count them against our code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Qt is not built with ThreadSanitizer: what it hands between threads (posted
// events, shared strings) is guarded by locks the tool cannot see. Memory
// calls made from inside Qt are left out; every access of our own code is
// still checked, and our data crosses threads under our own locks. Qt's
// raster engine draws large images (a grab of the map) on a thread pool of
// its own, whose threads run GLib's event loop, handing the work over the
// same way.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libQt5Gui.so.5\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
