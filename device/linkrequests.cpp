/*
 * Builds the serialized requests for the phone. Each one starts from base(), which sets result 0
 * and the subcmd, and then fills exactly one body field. A package upload reuses one play-request
 * message for every chunk. m_bytes points into that message's file_bytes string, readChunk or
 * setChunk fill it, and frame or appendFrame serialize it behind a little-endian length.
 * scriptChunk takes the same path and then drops the 4-byte head.
 */
#include "device/linkrequests.h"

#include <QFileInfo>
#include <QIODevice>

#include "VornHelper/VornScriptIDE.pb.h"

namespace LinkRequests {

namespace {
QByteArray serialize(const VornProto::VornScriptIDEProto& message)
{
    std::string out;
    message.SerializeToString(&out);
    return QByteArray(out.data(), int(out.size()));
}

VornProto::VornScriptIDEProto base(int subcmd)
{
    VornProto::VornScriptIDEProto message;
    message.set_result(0);
    message.set_subcmd(subcmd);
    return message;
}
} // namespace

QByteArray deviceInfo()
{
    auto message = base(DeviceInfoReq);
    message.mutable_device_info_req()->set_timeout(kDeviceInfoTimeout);
    return serialize(message);
}

QByteArray stop()
{
    auto message = base(ScriptStopReq);
    // Called only so that the empty stop body is present in the serialized message.
    message.mutable_script_stop_req();
    return serialize(message);
}

QByteArray catchScreen(int orientation)
{
    auto message = base(CatchScreenReq);
    message.mutable_device_screen_req()->set_script_coordinate(orientation);
    return serialize(message);
}

QByteArray scriptChunk(const QString& scriptName, quint64 totalSize, const QByteArray& chunk)
{
    PackageChunks chunks(scriptName, totalSize);
    chunks.setChunk(chunk);
    // frame() starts with the 4-byte length head, which these requests do not carry.
    return chunks.frame().mid(4);
}

PackageChunks::PackageChunks(const QString& scriptName, quint64 totalSize)
    : m_message(std::make_unique<VornProto::VornScriptIDEProto>(base(ScriptPlayReq)))
{
    auto* play = m_message->mutable_script_play_req();
    const QByteArray name = scriptName.toUtf8();
    play->set_script_name(name.constData(), size_t(name.size()));
    auto* file = play->mutable_file_object();
    file->set_id(kPackageFileId);
    file->set_filetype(VornProto::FT_QMR);
    file->set_size(totalSize);
    m_bytes = file->mutable_file_bytes();
}

PackageChunks::~PackageChunks() = default;

bool PackageChunks::readChunk(QIODevice* device, int maxBytes)
{
    // Sized to maxBytes so the device reads straight into the message, then shrunk to what came:
    // with maxBytes 65536 and 1000 bytes left, the string ends at 1000; a failed read (-1) leaves
    // it empty and returns false.
    m_bytes->resize(size_t(maxBytes));
    const qint64 got = device->read(&(*m_bytes)[0], maxBytes);
    m_bytes->resize(size_t(qMax<qint64>(got, 0)));
    return got > 0;
}

void PackageChunks::setChunk(const QByteArray& bytes)
{
    setChunk(bytes.constData(), bytes.size());
}

void PackageChunks::setChunk(const char* bytes, int size)
{
    m_bytes->assign(bytes, size_t(size));
}

int PackageChunks::chunkSize() const
{
    return int(m_bytes->size());
}

const QByteArray& PackageChunks::frame()
{
    m_frame.resize(0);
    appendFrame(m_frame);
    return m_frame;
}

void PackageChunks::appendFrame(QByteArray& frames)
{
    // ByteSizeLong caches the sizes that SerializeWithCachedSizesToArray relies on, so it must run
    // first for the current chunk.
    const size_t length = m_message->ByteSizeLong();
    const int start = frames.size();
    frames.resize(start + 4 + int(length));
    char* out = frames.data() + start;
    const quint32 n = quint32(length);
    out[0] = char(n & 0xff);
    out[1] = char((n >> 8) & 0xff);
    out[2] = char((n >> 16) & 0xff);
    out[3] = char((n >> 24) & 0xff);
    m_message->SerializeWithCachedSizesToArray(reinterpret_cast<quint8*>(out + 4));
}

QString scriptNameOf(const QString& packagePath)
{
    // baseName stops at the first dot, so "/x/game.v2.qmr" gives "game".
    return QFileInfo(packagePath).baseName();
}

} // namespace LinkRequests
