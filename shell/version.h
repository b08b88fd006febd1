#pragma once
// Version texts shared by the whole program.

// The program's version: shown in the about box, sent and compared by the
// update check and used by the phone-app version check.
inline constexpr char kProgramVersion[] = "2.1.0.9";

// The oldest phone-app version that works with this program, in the app's
// older numbering.
inline constexpr char kMinAppVersion[] = "2.0.010";
