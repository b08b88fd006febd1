/*
 * Checks the generated protobuf message classes against their wire behaviour: field presence,
 * declared defaults, enum validity ranges, the numbers behind named constants, parsing with a
 * required field missing, skipping unknown input, and a nested envelope round trip. Each test slot
 * builds its own messages and shares no state with the others. The bytes() helper serializes
 * messages that lack required fields too, so incomplete messages can still be checked byte by
 * byte.
 */
#include <QtTest>

#include "Base/VornBaseAPI.pb.h"
#include "Base/VornPBBase.pb.h"
#include "Vorn/Brenlow.pb.h"
#include "VornHelper/VornScriptIDE.pb.h"
#include "tests/common/testmain.h"

using namespace VornProto;

namespace {
// Uses the partial serializer, which skips the required-field check, so a message missing a
// required field still yields its bytes. The helper returns whatever was written and ignores the
// call's success flag.
QByteArray bytes(const google::protobuf::MessageLite& m)
{
    std::string s;
    m.SerializePartialToString(&s);
    return QByteArray(s.data(), int(s.size()));
}
} // namespace

class tst_Schema : public QObject
{
    Q_OBJECT
private slots:
    void emptyBodyIsWrittenAsPresentField()
    {
        VornScriptIDEProto m;
        m.set_result(0);
        m.set_subcmd(SUBCMD_VornScriptIDE_ScriptStopReq);
        // Asking for the mutable submessage marks it present even though none of its fields are
        // set, so it is written as a zero-length field at the end of the expected bytes.
        m.mutable_script_stop_req();
        QCOMPARE(bytes(m), QByteArray::fromHex("08001005" "3a00"));
    }

    void defaults()
    {
        // Each getter on a fresh message returns the default declared in the schema, not the
        // type's zero value.
        QCOMPARE(VornScriptIDEDeviceInfoReq().timeout(), -1);
        QCOMPARE(VornScriptIDECatchScreenReq().script_coordinate(), -1);
        QCOMPARE(FileObject().id(), 1);
        QCOMPARE(UserInfo().version(), std::string("0.0"));
        QCOMPARE(UserInfo().buildno(), std::string("0"));
        QCOMPARE(ResponseUpdate().result(), 0);

        // Set explicitly to the default, the field is still on the wire.
        VornScriptIDEDeviceInfoReq req;
        // The field tracks presence, so a value equal to its default is still serialized and the
        // output is not empty.
        req.set_timeout(-1);
        QVERIFY(!bytes(req).isEmpty());
    }

    void enumValidity_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("subcmdValid");
        QTest::addColumn<bool>("coordinateValid");
        // The rows probe each side of every edge of both enums' ranges. Per these rows, the
        // subcommand enum accepts 1 to 9 and 16 to 22, and the coordinate enum accepts -1 to 2.
        QTest::newRow("-2") << -2 << false << false;
        QTest::newRow("-1") << -1 << false << true;
        QTest::newRow("0") << 0 << false << true;
        QTest::newRow("1") << 1 << true << true;
        QTest::newRow("2") << 2 << true << true;
        QTest::newRow("3") << 3 << true << false;
        QTest::newRow("9") << 9 << true << false;
        QTest::newRow("10") << 10 << false << false;
        QTest::newRow("15") << 15 << false << false;
        QTest::newRow("16") << 16 << true << false;
        QTest::newRow("22") << 22 << true << false;
        QTest::newRow("23") << 23 << false << false;
    }

    void enumValidity()
    {
        QFETCH(int, value);
        QFETCH(bool, subcmdValid);
        QFETCH(bool, coordinateValid);
        QCOMPARE(VornSUBCMD_VornScriptIDEProto_IsValid(value), subcmdValid);
        QCOMPARE(VornScriptIDEProto_ScriptCoordinate_IsValid(value), coordinateValid);
    }

    void wireValuesOfNamedConstants()
    {
        // These constants travel on the wire, so they are pinned to fixed numbers and any
        // renumbering of the schema fails here.
        QCOMPARE(int(CMD_VornScriptIDEProto), 1705);
        QCOMPARE(int(SUBCMD_VornScriptIDE_LogResponseRes), 16);
        QCOMPARE(int(FT_QMR), 109);
        QCOMPARE(int(PI_IDE), 115);
        QCOMPARE(int(CMD_VornBaseAPIProto), 1001);
        QCOMPARE(int(SUBCMD_VornBaseAPIProto_FEEDBACKREQ), 5);
        QVERIFY(ProductID_IsValid(115));
        QVERIFY(!ProductID_IsValid(116));
        QVERIFY(PlatformType_IsValid(PT_mac));
        QVERIFY(RequestType_IsValid(RT_User));
        QVERIFY(FileType_IsValid(108));
    }

    void missingRequiredFieldParsesPartially()
    {
        // device_info_res without app_version: the parse reports failure,
        // yet what was read stays set.
        VornScriptIDEProto m;
        m.set_result(0);
        m.set_subcmd(SUBCMD_VornScriptIDE_DeviceInfoRes);
        m.mutable_device_info_res()->set_device_name("phone");
        const QByteArray wire = bytes(m);
        VornScriptIDEProto back;
        // Parsing reports failure because a required field is absent, yet the fields already read
        // stay in the message.
        QVERIFY(!back.ParseFromArray(wire.constData(), wire.size()));
        // The subcommand set as DeviceInfoRes reads back as the raw number 20.
        QCOMPARE(back.subcmd(), 20);
        QCOMPARE(back.device_info_res().device_name(), std::string("phone"));
        QCOMPARE(back.device_info_res().app_version(), std::string());
    }

    void unknownFieldsAndEnumValuesAreSkipped()
    {
        // ID 7, fileType FT_ZIP, an undeclared field 99, then fileType 200,
        // which is no FileType and must not replace FT_ZIP.
        QByteArray wire = QByteArray::fromHex("0807" "1868" "98063f" "18c801");
        FileObject f;
        QVERIFY(f.ParseFromArray(wire.constData(), wire.size()));
        QCOMPARE(f.id(), 7);
        QCOMPARE(f.filetype(), FT_ZIP);
        QVERIFY(!f.has_size());
    }

    // The API message is serialized into the package's body bytes, so reading it back takes two
    // parses: the outer package first, then its body.
    void feedbackEnvelopeRoundTrip()
    {
        VornBaseAPIProto api;
        api.set_result(0);
        api.set_subcmd(SUBCMD_VornBaseAPIProto_FEEDBACKREQ);
        auto* req = api.mutable_baseapi_req();
        req->mutable_user_info()->set_uuid("u");
        req->mutable_user_info()->set_productid(PI_IDE);
        req->mutable_user_info()->set_version("2.1.0.9");
        req->set_details("text");
        req->set_emailaddress("a@b");
        VornUnityCSPkg pkg;
        pkg.set_result(0);
        pkg.mutable_head()->set_cmd(CMD_VornBaseAPIProto);
        pkg.set_body(api.SerializeAsString());
        // The package counts as initialized only when all of its required fields are set,
        // including those inside its head.
        QVERIFY(pkg.IsInitialized());

        VornUnityCSPkg back;
        QVERIFY(back.ParseFromString(pkg.SerializeAsString()));
        VornBaseAPIProto api2;
        QVERIFY(api2.ParseFromString(back.body()));
        QCOMPARE(api2.baseapi_req().details(), std::string("text"));
        QCOMPARE(api2.baseapi_req().user_info().productid(), PI_IDE);
    }
};

TAVRIN_TEST_MAIN(tst_Schema)
#include "tst_schema.moc"
