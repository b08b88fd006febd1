// Appends the sealed exchange key to a painted picture, so the program
// carries the key only in that form.
//   tavrin_keystamp <picture> <key file>
// The key file holds the key's Base64 text (16 bytes).  The key is never
// printed, not even when something fails.
#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "online/exchangekey.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrin_keystamp <picture> <key file>\n");
        return 2;
    }
    QFile keyFile(QString::fromLocal8Bit(argv[2]));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tavrin_keystamp: cannot read the key file %s\n", argv[2]);
        return 1;
    }
    const auto decoded = QByteArray::fromBase64Encoding(keyFile.readAll().trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 16) {
        std::fprintf(stderr, "tavrin_keystamp: the key file must hold the Base64 text of 16 bytes\n");
        return 1;
    }
    const QByteArray material = ExchangeKey::seal(decoded.decoded);

    QFile picture(QString::fromLocal8Bit(argv[1]));
    if (!picture.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "tavrin_keystamp: cannot open %s\n", argv[1]);
        return 1;
    }
    QByteArray bytes = picture.readAll();
    bytes += material;
    if (ExchangeKey::open(bytes) != decoded.decoded) {
        std::fprintf(stderr, "tavrin_keystamp: the sealed key does not open again\n");
        return 1;
    }
    if (picture.write(material) != material.size() || !picture.flush()) {
        std::fprintf(stderr, "tavrin_keystamp: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
