#include "device/linkrequests.h"

#include <QFileInfo>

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
    auto message = base(ScriptPlayReq);
    auto* play = message.mutable_script_play_req();
    const QByteArray name = scriptName.toUtf8();
    play->set_script_name(name.constData(), size_t(name.size()));
    auto* file = play->mutable_file_object();
    file->set_id(kPackageFileId);
    file->set_filetype(VornProto::FT_QMR);
    file->set_size(totalSize);
    file->set_file_bytes(chunk.constData(), size_t(chunk.size()));
    return serialize(message);
}

QString scriptNameOf(const QString& packagePath)
{
    return QFileInfo(packagePath).baseName();
}

} // namespace LinkRequests
