#include "editor/documentopen.h"

#include <QFile>
#include <QObject>
#include <QTextCodec>

#include <cerrno>
#include <cstring>

#include "base/regularfile.h"
#include "editor/textfile.h"
#include "common/mymessagebox.h"

namespace {

// Most legacy codecs count no invalid bytes: they replace them, or drop a
// character cut off at the end, without a word.  The text files' check
// catches both.
bool decodesCleanly(QTextCodec* codec, const QByteArray& bytes, QString& text)
{
    return decodeTextCleanly(codec, bytes, text);
}

bool isUtf8OrAscii(const QString& code)
{
    const QString name = code.simplified();
    return name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0;
}

// The detector's "no prober was confident" and "could not open" answers.
bool isNoAnswer(const QString& code)
{
    const QString name = code.simplified();
    return name.isEmpty() || name == QLatin1String("the file text code check failed!")
        || name.compare(QString::fromLatin1(QTextCodec::codecForLocale()->name()), Qt::CaseInsensitive) == 0;
}

// As the text files are read everywhere: line feeds for every line end, no
// no-break spaces.
QString editorText(QString text)
{
    lineFeedsOnly(text);
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// Where byte first is found in bytes from `from` on, -1 when nowhere: as
// fast as the C library finds it (a document may be many megabytes).
int findByte(const QByteArray& bytes, char byte, int from = 0)
{
    if (from >= bytes.size())
        return -1;
    const void* at = std::memchr(bytes.constData() + from, byte, size_t(bytes.size() - from));
    return at ? int(static_cast<const char*>(at) - bytes.constData()) : -1;
}

bool holdsNoBreakSpace(const QByteArray& bytes)
{
    for (int at = findByte(bytes, '\xc2'); at >= 0; at = findByte(bytes, '\xc2', at + 1)) {
        if (at + 1 < bytes.size() && bytes.at(at + 1) == '\xa0')
            return true;
    }
    return false;
}

// The same for the bytes of a text in UTF-8, which then also loses the mark
// at its start that decoding drops.  (In UTF-8 a carriage return and a
// no-break space are never part of another character.)
QByteArray editorBytes(QByteArray bytes)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    if (findByte(bytes, '\r') >= 0)
        lineFeedsOnly(bytes);
    if (holdsNoBreakSpace(bytes))
        bytes.replace("\xc2\xa0", " ");
    return bytes;
}

// Whether the bytes decode cleanly in UTF-8, as decodesCleanly finds,
// without holding the whole decoded text at once.
bool isCleanUtf8(const QByteArray& bytes)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // Pieces whose text the allocator keeps to hand out again.
    const int piece = 32 * 1024;
    for (int at = 0; at < bytes.size(); at += piece) {
        utf8->toUnicode(bytes.constData() + at, qMin(piece, bytes.size() - at), &state);
        if (state.invalidChars != 0)
            return false;
    }
    return state.remainingChars == 0;
}

// With the system's reason, but for a file that is no regular one (a pipe,
// a device: EINVAL), which gets the usual open error.
QString openError(const QString& path, int error = 0)
{
    return openFailedText(path, error == EINVAL ? 0 : error);
}

bool readBytes(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error, FileStamp& stamp)
{
    // Regular files only: a pipe would hold the window until a writer came.
    QFile file;
    if (!openRegularFile(file, path)) {
        error = openError(path, errno);
        return false;
    }
    // Taken before the bytes are read: a change made while they are read
    // counts as one made after.
    stamp = FileStamp::ofDescriptor(int(file.handle()));
    // The size is looked at first, so that a huge file is refused unread;
    // one that grows meanwhile is read no further than one byte past the
    // bound, which tells it is too large.
    const QString tooLarge = QObject::tr("the file(%1) is too large to open in the editor").arg(path);
    if (file.size() > maxBytes) {
        error = tooLarge;
        return false;
    }
    errno = 0;
    if (!readAtMost(file, maxBytes, bytes)) {
        error = openError(path, errno);
        return false;
    }
    if (bytes.size() > maxBytes) {
        bytes.clear();
        error = tooLarge;
        return false;
    }
    return true;
}

} // namespace

namespace {

// chooseCodec; with utf8Unread, bytes found to be UTF-8 are only checked,
// and text is left as it is.
QTextCodec* chooseCodecOf(const QByteArray& bytes, const QString& code, QString& text, bool* unsupported,
                          bool utf8Unread)
{
    if (unsupported)
        *unsupported = false;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    const auto isUtf8Text = [&]() { return utf8Unread ? isCleanUtf8(bytes) : decodesCleanly(utf8, bytes, text); };
    if (!isUtf8OrAscii(code) && !isNoAnswer(code)) {
        QTextCodec* detected = QTextCodec::codecForName(code.simplified().toUtf8());
        if (!detected) {
            // A set that cannot be decoded here: guessing another would
            // corrupt the file on its first save.  Bytes that are valid
            // UTF-8 (7-bit escape sequences) are written back as they are.
            if (isUtf8Text())
                return utf8;
            if (unsupported)
                *unsupported = true;
            return nullptr;
        }
        if (decodesCleanly(detected, bytes, text))
            return detected;
    }
    if (isUtf8Text())
        return utf8;
    QTextCodec* gb18030 = QTextCodec::codecForName("GB18030");
    if (gb18030 && decodesCleanly(gb18030, bytes, text))
        return gb18030;
    return nullptr;
}

} // namespace

QTextCodec* chooseCodec(const QByteArray& bytes, const QString& code, QString& text, bool* unsupported)
{
    return chooseCodecOf(bytes, code, text, unsupported, false);
}

namespace {

DocumentText decodeDocument(const QString& path, QWidget* parent, bool offerConversion, qint64 maxBytes,
                            TextForm form)
{
    DocumentText result;
    // A file too large to open is refused before its set is detected: the
    // detection would read all of it first, with the window waiting.
    QByteArray bytes;
    if (!readBytes(path, maxBytes, bytes, result.error, result.stamp))
        return result;
    // The set of the bytes read, not of a second reading of the file: what
    // is decoded is what was detected, and the file is read once.
    const QString code = getTextCodeOfBytes(bytes);

    QString text;
    bool unsupported = false;
    QTextCodec* codec = chooseCodecOf(bytes, code, text, &unsupported, form == TextForm::EditorBytes);
    if (!codec) {
        result.error = unsupported
            ? QObject::tr("the text code %1 of file(%2) is not supported, the file is not opened").arg(code.simplified(), path)
            : QObject::tr("the text code of file(%1) cannot be determined, the file is not opened").arg(path);
        return result;
    }
    if (codec->mibEnum() == 106) {  // UTF-8
        if (form == TextForm::EditorBytes) {
            result.inUtf8 = true;
            result.utf8 = editorBytes(std::move(bytes));
        } else {
            result.text = editorText(text);
        }
        return result;
    }

    const QString name = QString::fromLatin1(codec->name());
    if (offerConversion) {
        const auto answer = MyMessageBox::information(
            parent, QObject::tr("tip"),
            QObject::tr("the file text code is ") + name + QObject::tr(",do you want to convert to utf-8"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            const QString error = convertUtf8(path, name);
            if (error.isEmpty()) {
                QString converted;
                if (readBytes(path, maxBytes, bytes, result.error, result.stamp)
                    && decodesCleanly(QTextCodec::codecForName("UTF-8"), bytes, converted)) {
                    result.text = editorText(converted);
                    return result;
                }
                if (result.error.isEmpty())
                    result.error = openError(path);
                return result;
            }
            MyMessageBox::information(parent, QObject::tr("tip"), error, QMessageBox::Ok, QMessageBox::NoButton);
        }
    }
    // Kept in its own set: the document saves it back the same way.
    result.text = editorText(text);
    result.codec = codec;
    return result;
}

} // namespace

DocumentText readDocumentText(const QString& path, QWidget* parent, bool offerConversion, qint64 maxBytes,
                              TextForm form)
{
    DocumentText result = decodeDocument(path, parent, offerConversion, maxBytes, form);
    // The editor's text ends at a zero character: what follows would be gone
    // from the tab and lost at the next save.
    if (result.error.isEmpty() && (result.inUtf8 ? findByte(result.utf8, '\0') >= 0 : result.text.contains(QChar(0)))) {
        result = DocumentText();
        result.error =
            QObject::tr("the file(%1) holds a zero byte, the editor cannot show it whole, the file is not opened").arg(path);
    }
    return result;
}
