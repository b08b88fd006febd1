#pragma once
// The four requests the computer sends to the phone, serialized (without the
// frame head).  Each carries result 0, the subcmd of its body and exactly
// that one body field, present even when the body message is empty.

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

class QIODevice;

namespace VornProto {
class VornScriptIDEProto;
}

namespace LinkRequests {

enum Subcmd : int {
    ScriptPlayReq = 3,
    ScriptPlayRes = 4,
    ScriptStopReq = 5,
    ScriptStopRes = 6,
    ErrorResponseReq = 7,
    LogResponseReq = 9,
    DeviceInfoReq = 19,
    DeviceInfoRes = 20,
    CatchScreenReq = 21,
    CatchScreenRes = 22
};

constexpr int kDeviceInfoTimeout = 10000;
constexpr int kPackageFileId = 11;

QByteArray deviceInfo();
QByteArray stop();
QByteArray catchScreen(int orientation);
// One chunk of a script package; totalSize is the size of the whole file.
QByteArray scriptChunk(const QString& scriptName, quint64 totalSize, const QByteArray& chunk);

// The frames of one package upload.  One message serves every chunk: the
// chunk is read straight into it and the frame is serialized straight
// behind its length, so a large package costs no copies per chunk.
class PackageChunks
{
public:
    PackageChunks(const QString& scriptName, quint64 totalSize);
    ~PackageChunks();
    PackageChunks(const PackageChunks&) = delete;
    PackageChunks& operator=(const PackageChunks&) = delete;

    // Reads the next chunk of at most maxBytes; false at the end of the
    // device or when it cannot be read.
    bool readChunk(QIODevice* device, int maxBytes);
    void setChunk(const QByteArray& bytes);
    void setChunk(const char* bytes, int size);
    int chunkSize() const;
    // The frame to the phone of the current chunk: length head and message.
    const QByteArray& frame();
    // The same frame written at the end of out.
    void appendFrame(QByteArray& out);

private:
    std::unique_ptr<VornProto::VornScriptIDEProto> m_message;
    std::string* m_bytes = nullptr;
    QByteArray m_frame;
};

// The script name sent with a package: the file name without its folder, up
// to its first dot.
QString scriptNameOf(const QString& packagePath);

} // namespace LinkRequests
