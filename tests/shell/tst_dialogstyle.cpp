/*
 * Checks the shared style helpers and the base dialog's look and mouse behaviour. Data-driven rows
 * compare each widget setter's sheet in its named and bare form, another test checks that button
 * and menu rules are scoped to the name passed in and that a disabled button is drawn differently,
 * and the images the sheets refer to must load. A small Probe dialog with a fixed size checks the
 * drag band near the top and the shadow margin's alpha falloff.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "common/basedialog.h"
#include "common/stylefunctions.h"
#include "tests/common/testmain.h"

namespace {
// Fixing the size at 300 x 200 gives the pixel positions used by the drag and shadow tests a known
// place in the dialog.
class Probe : public BaseDialog
{
public:
    Probe() : BaseDialog(nullptr) { resize(300, 200); }
};
} // namespace

class tst_DialogStyle : public QObject
{
    Q_OBJECT
private slots:
    void styleSheets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheet");
        // The line edit and combo box rows share this body: the named form wraps it in a selector,
        // while the bare form is the body itself.
        const QString field = "border-image:url(:/images/images/search_back.png);color:black;";
        // A name gives a rule scoped as Type#name, and an empty name gives bare declarations that
        // apply to the widget itself.
        QTest::newRow("label named") << "label" << "_l" << "QLabel#_l{color:#a1a2a3;}";
        QTest::newRow("label bare") << "label" << "" << "color:#a1a2a3;";
        QTest::newRow("check box named") << "check" << "_c" << "QCheckBox#_c{color:#a1a2a3;}";
        QTest::newRow("check box bare") << "check" << "" << "color:#a1a2a3;";
        QTest::newRow("line edit named") << "edit" << "_e" << "QLineEdit#_e{" + field + "}";
        QTest::newRow("line edit bare") << "edit" << "" << field;
        QTest::newRow("combo box named") << "combo" << "_x" << "QComboBox#_x{" + field + "}";
        QTest::newRow("combo box bare") << "combo" << "" << field;
    }

    void styleSheets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, sheet);
        QWidget* w = nullptr;
        if (kind == "label") { auto* x = new QLabel; setLabelStyle(x, name); w = x; }
        if (kind == "check") { auto* x = new QCheckBox; setCheckBoxStyle(x, name); w = x; }
        if (kind == "edit") { auto* x = new QLineEdit; setLineEditStyle(x, name); w = x; }
        if (kind == "combo") { auto* x = new QComboBox; setComboBoxStyle(x, name); w = x; }
        // The widgets have no parent, so the scoped pointer deletes them, including when a
        // QCOMPARE below returns early.
        QScopedPointer<QWidget> owner(w);
        QCOMPARE(w->styleSheet(), sheet);
        // The setter only styles the widget, so the #name selector matches only once the caller
        // gives the widget that object name.
        QCOMPARE(w->objectName(), QString());   // the caller names the widget
    }

    void buttonAndMenuRulesNameTheirWidget()
    {
        QPushButton button;
        setButtonStyle(&button, "_button_ok");
        // simplified() collapses runs of whitespace, so the checks do not depend on how the sheet
        // is broken into lines.
        const QString sheet = button.styleSheet().simplified();
        QVERIFY(sheet.startsWith("QPushButton#_button_ok{background: transparent; border-width: 3; "
                                 "border-image:url(:/images/images/button_back_icon.png) 3;color:#a1a2a3;}"));
        QVERIFY(sheet.contains("QPushButton#_button_ok:hover{border-image:url(:/images/images/button_hover_icon.png) 3}"));
        QVERIFY(sheet.contains("QPushButton#_button_ok:pressed,QPushButton#_button_ok:open"
                               "{border-image:url(:/images/images/button_click_icon.png) 3}"));

        // A disabled button looks disabled: it is drawn apart from an enabled one.
        QPushButton enabled(QStringLiteral("no update"));
        QPushButton disabled(QStringLiteral("no update"));
        // Both buttons carry the name their rules select, the same text and the same size, so
        // being enabled is the only difference between the two images.
        enabled.setObjectName(QStringLiteral("_button_ok"));
        disabled.setObjectName(QStringLiteral("_button_ok"));
        setButtonStyle(&enabled, QStringLiteral("_button_ok"));
        setButtonStyle(&disabled, QStringLiteral("_button_ok"));
        disabled.setEnabled(false);
        // Grabs of different sizes would always differ, so both buttons are sized alike first.
        for (QPushButton* b : {&enabled, &disabled})
            b->resize(90, 30);
        QVERIFY(enabled.grab().toImage() != disabled.grab().toImage());

        QMenu menu;
        setMenuStyle(&menu, "_menu_file");
        QCOMPARE(menu.styleSheet().simplified(),
                 QString("QMenu#_menu_file{margin:0px;} QMenu#_menu_file::item{height: 28px;border-right:1px solid white;}"));
    }

    void imagesOfTheStylesExist_data()
    {
        QTest::addColumn<QString>("path");
        // These are the images the sheets name, along with the content background and the program
        // icon.
        for (const char* f : {"search_back.png", "button_back_icon.png", "button_hover_icon.png",
                              "button_click_icon.png", "content_back.png", "myapp.ico"})
            QTest::newRow(f) << QString(":/images/images/") + f;
    }

    void imagesOfTheStylesExist()
    {
        QFETCH(QString, path);
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        // The button rules slice 3 pixels off each edge of their border images, so an image
        // smaller than that in either direction would not serve.
        QVERIFY(image.width() >= 3 && image.height() >= 3);
    }

    void dragBand_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<bool>("moves");
        // The rows pin the lower edge of the drag band: a press at y 70 still drags the dialog,
        // while a press at 71 does not.
        QTest::newRow("inside the shadow margin") << 3 << true;
        QTest::newRow("at 70") << 70 << true;
        QTest::newRow("at 71") << 71 << false;
    }

    void dragBand()
    {
        QFETCH(int, pressY);
        QFETCH(bool, moves);
        Probe dialog;
        // A known starting position makes the move of exactly (30, 20) measurable.
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint before = dialog.pos();
        const QPoint at(150, pressY);
        QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, at);
        // The move is sent directly with the left button held in its buttons, so the dialog treats
        // it as a drag and should follow by the pointer's offset.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 20), dialog.mapToGlobal(at + QPoint(30, 20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QCOMPARE(dialog.pos() - before, moves ? QPoint(30, 20) : QPoint(0, 0));
        QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 20));
        // After the release further moves do nothing.
        const QPoint after = dialog.pos();
        // With no button held after the release, no drag state may remain, so the position must
        // stay where it is.
        QMouseEvent again(QEvent::MouseMove, QPoint(10, 10), dialog.mapToGlobal(QPoint(10, 10)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &again);
        QCOMPARE(dialog.pos(), after);
    }

    void shadowFadesOutward()
    {
        Probe dialog;
        // Rendering into a transparent ARGB image leaves pixels the dialog does not paint at alpha
        // 0, so the shadow's alpha can be read directly.
        QImage image(dialog.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        dialog.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int y = image.height() / 2;
        // Body: opaque white.
        QCOMPARE(image.pixelColor(100, y), QColor(Qt::white));
        // Rings get lighter from the body outward; the outer ring is clear.
        int previous = 256;
        // The walk goes from x 9 to 0 across the shadow margin, and alpha must never rise outward;
        // starting previous at 256, above any alpha, lets the first pixel pass.
        for (int x = 9; x >= 0; --x) {
            const int alpha = image.pixelColor(x, y).alpha();
            QVERIFY2(alpha <= previous, qPrintable(QString("x %1 alpha %2").arg(x).arg(alpha)));
            previous = alpha;
        }
        // The inner ring must be clearly dense and the outermost pixel nearly clear, so the fade
        // spans the margin.
        QVERIFY(image.pixelColor(9, y).alpha() >= 100);
        QVERIFY(image.pixelColor(0, y).alpha() <= 10);
    }
};

TAVRIN_TEST_MAIN(tst_DialogStyle)
#include "tst_dialogstyle.moc"
