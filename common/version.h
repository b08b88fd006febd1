#pragma once
// Version texts shared by the whole program.

// The program's version: shown in the title bar and the about box, sent and
// compared by the update check and used by the phone-app version check.  Its
// one definition is the project version in CMakeLists.txt, which the build
// passes in as TAVRIN_VERSION.
inline constexpr char kProgramVersion[] = TAVRIN_VERSION;

// The oldest phone-app version that works with this program, in the app's
// older numbering.
inline constexpr char kMinAppVersion[] = "2.0.010";
