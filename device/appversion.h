#pragma once
// The phone app's version as the device-information answer gives it, and
// whether this program works with it.

#include <QString>

// Compares dotted version texts part by part as integers (a part that is not
// a number reads as 0); of two texts with an equal beginning the shorter is
// the smaller.  Returns exactly -1, 0 or 1.
int CompareVersion(const QString& a, const QString& b);

// Whether the phone app's version fits this program (programVersion, e.g.
// "2.1.0.9").  Older apps send a bare version ("2.0.010b"), newer ones a
// platform, a colon and a version ("ios:2.0.6").
bool isAppVersionAccepted(const QString& appVersion, const QString& programVersion);
