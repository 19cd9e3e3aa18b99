#pragma once

namespace morvala::lnx {

// The object each program serves under its bundle identifier on the session bus, so that other
// programs can activate it and ask it to quit.
inline constexpr const char* kApplicationPath = "/com/vostra/mvk/Application";
inline constexpr const char* kApplicationInterface = "com.vostra.mvk.Application";
inline constexpr const char* kActivateMethod = "Activate";    // (u options)
inline constexpr const char* kTerminateMethod = "Terminate";  // ()
// The program was started again while it runs: it comes forward as a reopened application does.
inline constexpr const char* kReopenMethod = "Reopen";  // ()

}  // namespace morvala::lnx
