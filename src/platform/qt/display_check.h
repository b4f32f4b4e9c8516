#pragma once

class QApplication;

// Starting the toolkit only where a display can be reached: without one Qt aborts, printing its
// list of platform plug-ins. The program says instead, in German, what it could not reach.
namespace kelvaro::platform::qt {

// Whether a display the toolkit would start on can be reached. The platforms are the ones Qt 6
// tries, in its order: the one -platform names, else QT_QPA_PLATFORM's list, else Wayland (when
// WAYLAND_DISPLAY is set or the session is a Wayland one) and then X. An X server is reached by
// connecting to it (DISPLAY, or -display), a Wayland compositor by connecting to its socket;
// other platforms (offscreen, vnc, …) need none. When no platform can be reached this says on
// standard error what could not be, and returns false.
[[nodiscard]] bool displayReachable(int argc, char** argv);

// The application object. Should Qt still fail to start any platform (a plug-in missing, a
// server that refuses the connection), the program ends with status 1 and a German message
// instead of Qt's abort.
[[nodiscard]] QApplication* startApplication(int& argc, char** argv);

// From here until the program ends, a display that goes away (the X server killed, the
// compositor gone) is told in German, as an unreachable one is at the start; Qt then ends the
// program with status 1 as before.
void tellWhenTheDisplayIsLost();

}  // namespace kelvaro::platform::qt
