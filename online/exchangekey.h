#pragma once
// The 16-byte key of the web exchanges.  It is not in the program as such:
// the build appends its sealed form (the XXTEA cipher text of its Base64
// text under an inner key) to the picture ":/images/images/command_item_select.png",
// and every exchange opens it again from there.  The key is never logged or
// shown.

#include <QByteArray>

// The key opened from the carried picture; empty when the picture is missing
// or too short.
QByteArray decryByteArray();

// The key an exchange uses: the setting "ExchangeKey" of group "WEB" (the
// key's Base64 text) when it is set and valid, otherwise decryByteArray().
QByteArray exchangeKey();

namespace ExchangeKey {

// Bytes of sealed key material at the end of the picture.
constexpr int kMaterialBytes = 28;

// Seals a 16-byte key into the 28 bytes the build appends to the picture;
// empty for a key of any other length.
QByteArray seal(const QByteArray& key);

// Opens the key from the whole content of the picture (its last 28 bytes);
// empty when the content is shorter than that.
QByteArray open(const QByteArray& pictureBytes);

} // namespace ExchangeKey
