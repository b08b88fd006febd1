#include "base/shownnames.h"

#include <QtEndian>

#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], 0 when there is none.
int utf8Sequence(const QByteArray& bytes, int i)
{
    const auto at = [&](int k) { return i + k < bytes.size() ? uchar(bytes[i + k]) : 0; };
    const auto follows = [&](int k) { return (at(k) & 0xC0) == 0x80; };
    const uchar b = at(0);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return follows(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const uchar low = b == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const uchar high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
        return at(1) >= low && at(1) <= high && follows(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const uchar low = b == 0xF0 ? 0x90 : 0x80;
        const uchar high = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        return at(1) >= low && at(1) <= high && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

bool breaksRow(ushort c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Written otherwise on a row: what breaks it, and the backslash that begins
// every escape.
bool isEscaped(ushort c)
{
    return breaksRow(c) || c == '\\';
}

QString hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

bool isUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        // Runs of 7-bit text, the bulk of scripts, eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        // Runs of three-byte characters, most Chinese, Japanese and Korean
        // text: a lead byte E1..EC or EE..EF and two continuation bytes,
        // tested together (the fourth byte read is not looked at).
        while (end - p >= 4) {
            quint32 word;
            std::memcpy(&word, p, 4);
            word = qFromLittleEndian(word);
            if ((word & 0x00C0C0F0u) != 0x008080E0u)
                break;
            const quint32 lead = word & 0x0Fu;
            if (lead == 0x0u || lead == 0xDu)
                break;
            p += 3;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
            // Three bytes: most Chinese, Japanese and Korean characters.
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            p += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            p += 2;
        } else if (c == 0xE0 || c == 0xED) {
            // No overlong forms, no surrogates.
            if (end - p < 3 || !continuation(p[2]) || (c == 0xE0 ? p[1] < 0xA0 : p[1] > 0x9F)
                || !continuation(p[1]))
                return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            if (end - p < 4 || p[1] < low || p[1] > high || !continuation(p[2]) || !continuation(p[3]))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString oneLineText(const QString& text)
{
    int i = 0;
    while (i < text.size() && !isEscaped(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (!isEscaped(c))
            out += text.at(i);
        else if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\t')
            out += QLatin1String("\\t");
        else if (c < 0x80)
            out += QLatin1String("\\x") + hex(c, 2);
        else
            out += QLatin1String("\\u") + hex(c, 4);
    }
    return out;
}

QString shownName(const QByteArray& name)
{
    QString out;
    for (int i = 0; i < name.size();) {
        const int length = utf8Sequence(name, i);
        if (length > 0) {
            out += oneLineText(QString::fromUtf8(name.constData() + i, length));
            i += length;
        } else {
            out += QLatin1String("\\x") + hex(uchar(name[i]), 2);
            ++i;
        }
    }
    return out;
}
