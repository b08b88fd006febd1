#pragma once
// The daily log file.  customMessageHandler receives every qDebug, qInfo,
// qCritical and qFatal of every thread and appends one line to
// "<Documents>/log/log-yyyy-MM-dd.log"; warnings are dropped.  The minimum
// level comes from "LogLevel" in "TOTAL" (default 1), read once per process.
// A day file that is a link, a pipe or anything else but a regular file is
// not written; the standard error stream says so once.
//
// One message is one line of bounded length, whatever it holds (text from
// the phone, adb, a file, the web service or a user's code test): line
// breaks and other control characters are written as escapes, and a
// message longer than kMostMessageBytes is cut, naming its full length, so
// no message can forge a second entry or grow the log without bound.

#include <QDate>
#include <QString>
#include <QtGlobal>

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Removes the log files last modified more than one month ago.  Only regular
// files named log-yyyy-MM-dd.log are touched; other entries of the folder
// stay, links under such a name too.
void ClearLogFile();

namespace LogFile {

// Level of a message type: Debug 0, Info 1, Critical 3, Fatal 4; -1 for a
// warning, which is never written.
int levelOf(QtMsgType type);
// "Debug", "Info", "Critical", "Fatal"; empty for a warning.
QString labelOf(QtMsgType type);

// The most bytes (UTF-8) of one message's text that a line holds.
constexpr int kMostMessageBytes = 4096;

// "%1[%2]:%3 (%4:%5,%6)" and a line feed: label, time, message, file, line,
// function.  The message is written as one line: a backslash as "\\",
// line breaks, tabs and other control characters as escapes ("\n", "\r",
// "\t", "\u001b", also the Unicode line and paragraph separators), and
// past kMostMessageBytes of that text cut with a note of the message's
// whole length in bytes.
QString formatLine(QtMsgType type, const QTime& time, const QString& message,
                   const QMessageLogContext& context);

QString folder();
QString filePath(const QDate& date);
// Whether a file name is one of the day files (and so may be pruned).
bool isDayFileName(const QString& name);

// Forgets the minimum level so the next message reads the settings again.
void resetMinimumLevel();

} // namespace LogFile
