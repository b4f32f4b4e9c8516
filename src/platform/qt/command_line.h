#pragma once

namespace kelvaro::platform::qt {

// Hands the program's real command line to the toolkit, which takes out its own options
// (-platform, -style, …) when the application object is made: argc and argv then hold what is
// left. Both must live until platform::shutdown. Without this call the toolkit sees only the
// program's name.
void useCommandLine(int& argc, char** argv);

}  // namespace kelvaro::platform::qt
