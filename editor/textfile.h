#pragma once
// Reading, writing and classifying the text files of projects.  Every
// function returns an empty text on success, otherwise the user-facing error.

#include <QString>

class QTextCodec;

QString getFileTextCode(const QString& path);
QString readFile(const QString& path, QString& text, QTextCodec* codec);
QString writeFile(const QString& path, const QString& text, QTextCodec* codec = nullptr);
QString convertUtf8(const QString& path, QString code = QString());
bool isTextFile(const QString& path);
