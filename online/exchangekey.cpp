/*
 * Supplies the key for the web exchanges. exchangeKey prefers the Base64 value of the
 * WEB/ExchangeKey setting. Otherwise decryByteArray reads a bundled picture resource, and
 * ExchangeKey::open takes its last kMaterialBytes bytes, deciphers them with XXTeaDecrypt under
 * innerKey and Base64-decodes the result. ExchangeKey::seal is the inverse and produces that
 * material from a 16-byte key.
 */
#include "online/exchangekey.h"

#include <QFile>
#include <string>

#include "common/storefiles.h"
#include "online/bodyencoding.h"

namespace {

constexpr char kKeyPicture[] = ":/images/images/command_item_select.png";

// The inner key is put together from masked pieces each time it is needed,
// so its text never sits whole in the program's data.
std::string innerKey()
{
    static const unsigned char pieces[3][5] = {
        {0x11, 0x3a, 0x4f, 0x44, 0x68},
        {0x72, 0x1f, 0x66, 0x2e, 0x08},
        {0xeb, 0xc4, 0xb1, 0xc0, 0x99},
    };
    static const unsigned char masks[3] = {0x5a, 0x3c, 0xa7};
    std::string key;
    key.reserve(15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            key += static_cast<char>(pieces[i][j] ^ masks[i] ^ static_cast<unsigned char>(j * 17));
    return key;
}

} // namespace

namespace ExchangeKey {

QByteArray seal(const QByteArray& key)
{
    if (key.size() != 16)
        return QByteArray();
    // The 16 bytes become 24 Base64 characters, so the sealed material is 24 + 4 = 28 bytes
    // including its length word.
    return QByteArray::fromStdString(XXTeaEncrypt(innerKey(), key.toBase64().toStdString()));
}

QByteArray open(const QByteArray& pictureBytes)
{
    // A missing or unreadable picture arrives as empty bytes and yields an empty key.
    if (pictureBytes.size() < kMaterialBytes)
        return QByteArray();
    const std::string material(pictureBytes.constData() + pictureBytes.size() - kMaterialBytes, kMaterialBytes);
    return QByteArray::fromBase64(QByteArray::fromStdString(XXTeaDecrypt(innerKey(), material)));
}

} // namespace ExchangeKey

QByteArray decryByteArray()
{
    QFile picture(QString::fromLatin1(kKeyPicture));
    const QByteArray bytes = picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    return ExchangeKey::open(bytes);
}

QByteArray exchangeKey()
{
    CheckedSettings settings;
    const QByteArray text = settings.value(QStringLiteral("WEB/ExchangeKey")).toByteArray().trimmed();
    if (!text.isEmpty()) {
        // Any character outside Base64 aborts decoding, and the built-in key is used instead.
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            return decoded.decoded;
        // The value itself is never written out.
        qInfo("the exchange key setting is not valid Base64; the built-in key is used");
    }
    return decryByteArray();
}
