#pragma once
// Reading a file for an editor tab without ever decoding it wrongly.
//
// A file in UTF-8 or ASCII opens as it is.  A file in another character set
// (the one the detector names when it decodes the bytes cleanly; when the
// detector gives no usable answer and the bytes are not UTF-8, GB18030 when
// that decodes them cleanly) is offered for conversion to UTF-8: Yes
// converts the file and opens it in UTF-8; No, or a conversion that fails,
// opens it decoded in its own set, which the document keeps for saving.  A
// file no set decodes cleanly is not opened: saving replacement characters
// back would damage it.

#include <QByteArray>
#include <QString>

#include "base/filestamp.h"

class QTextCodec;
class QWidget;

struct DocumentText {
    QString text;                 // without carriage returns
    QTextCodec* codec = nullptr;  // the file's own set; null for UTF-8
    QString error;                // not empty: nothing to open
    FileStamp stamp;              // the file the text was read from
    // Read as EditorBytes, a file in UTF-8 gives its text here instead of
    // in text: the same text (no carriage returns, no mark at its start)
    // in UTF-8, as the editor holds it.
    bool inUtf8 = false;
    QByteArray utf8;
};

// How a text in UTF-8 is handed over: decoded (text), or as the editor's
// own bytes (utf8), which spares decoding a large file only to encode it
// again for the editor.  Texts in other sets are always decoded.
enum class TextForm { Decoded, EditorBytes };

// Files above this size are not opened in the editor.
constexpr qint64 kMaxDocumentBytes = qint64(512) * 1024 * 1024;

// Reads path for a tab; with offerConversion the user is asked (through
// MyMessageBox, over parent) before a file of another set is converted.  A
// file of more than maxBytes is refused (never read past one byte more).
DocumentText readDocumentText(const QString& path, QWidget* parent, bool offerConversion = true,
                              qint64 maxBytes = kMaxDocumentBytes, TextForm form = TextForm::Decoded);

// The set the bytes are read in: the detector's answer (code) when it
// decodes them cleanly, else UTF-8, else GB18030; null when none does, or
// when the detector named a set this system cannot decode (unsupported).
// With a result, text holds the decoded bytes as they are.
QTextCodec* chooseCodec(const QByteArray& bytes, const QString& code, QString& text, bool* unsupported = nullptr);
