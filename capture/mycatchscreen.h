#pragma once
// The colour picker of the capture tool: up to 20 picked points with their
// colour casts, the search area, similarity, direction and code format;
// the pixel under the cursor and the magnifier / thresholding panel; the two
// code panes with their copy and test buttons.  On a screen lower than all
// that, the rows and what lies below the magnifier scroll.  Code generation and the code
// test run in the engine (CodeGenerator, CodeTest); this dialog gathers
// their inputs and shows what they give.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>
#include <memory>

#include "capture/codegenerator.h"
#include "capture/codetest.h"
#include "ui_mycatchscreen.h"

class CodeTestRunner;
class FindMultiColorResultDlg;
class PictureEdit;
class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// One picked point as the code test sees it.
struct MColorPoint
{
    QPoint pos;
    QColor color;
};

class MyCatchScreen : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = 20;

    MyCatchScreen(PictureEdit* pictureEdit, QWidget* parent);
    // Stops a code test still running (a bounded wait) before anything of
    // the dialog goes.
    ~MyCatchScreen() override;

    void updateConfig(QSize pictureSize);
    void setPictureSize(QSize pictureSize) { this->pictureSize = pictureSize; }
    QSize currentPictureSize() const { return pictureSize; }
    void showOnTop();
    void showAsNormal();

    QStringList getConfigNames();
    QString getColorList() const;
    QVector<MColorPoint> getColorListEx() const;
    QString GetColorDiff() const;
    void GetOcrBinaryImage(bool force);
    void TestCodeHelper(QString code);

    // Read access for the capture window and tests.
    Ui_MyCatchScreen& form() { return ui; }
    FindMultiColorResultDlg* resultList() const { return resultDlg; }
    CodeTestRunner* codeTests() const { return codeTestRunner.get(); }
    const QImage& selectedAreaImage() const { return selImage; }
    QLineEdit* coordinateEdit(int row) const;
    QLineEdit* castEdit(int row) const;
    QCheckBox* useCheck(int row) const;
    QPushButton* colourButton(int row) const;
    QToolButton* clearButton(int row) const;
    const QList<QRect>& checkRectangles() const;
    // The screen rectangles of the dialog's fields (every control it shows:
    // boxes, values, captions, buttons, the magnifier).
    QVector<QRect> fieldRectangles() const;
    // What the result list never covers where it can help it: the code
    // panes with their test and copy buttons, and the capture window's
    // pictures with their tabs.
    QVector<QRect> keepFreeRectangles() const;

    // Where the result list (its frame of size list) opens: beside the
    // picker's frame where the available area has room (right or left, level
    // with its bottom; below or above) over none of the fields and nothing
    // of keepFree (the picture, the code panes and their buttons); otherwise
    // the place in that area that covers nothing of keepFree and no field,
    // the least of the picker, nearest its bottom right corner; otherwise
    // over the picker's lowest rows, at that corner, where that covers
    // nothing of keepFree; otherwise the place that covers the least of
    // keepFree, then of the fields, then of the picker.
    static QPoint resultListPlace(const QRect& picker, const QSize& list, const QRect& available,
                                  const QVector<QRect>& fields, const QVector<QRect>& keepFree = {});

signals:
    void selectArea();
    void location(int x, int y, bool showPin);
    void hidePin();
    void closeDialog();
    void selectPointColor(int row);

public slots:
    void setPicture(const QPointF& pos, const QImage& patch);
    void updatePoint(const QPointF& pos, const QColor& color, int slot);
    void getSelectArea(const QRect& rect);
    void OnUpdateSelectPointColor();
    void onDeleSelPoint(bool all);
    void copyShortcut(Qt::Key key);
    void onTestScriptCode(Qt::Key key);
    void onLocationThePoint(int x, int y);
    void GenerateCode();
    void setVisible(bool visible) override;

private slots:
    void on__tool_all_clicked();
    void on__tool_area_clicked();
    void on__button_select_area_clicked();
    void on__button_copy_left_clicked();
    void on__button_copy_right_clicked();
    void on_code_test_1_clicked();
    void on_code_test_2_clicked();
    void on_btn_magnify_clicked();
    void on_btn_thresholding_clicked();
    void on__check_all_clicked(bool checked);
    void on_checkBox_show_grid_clicked(bool checked);
    void areaTextChanged(const QString& text);
    void colorChanged();
    void CopyLeftText();
    void CopyRightText();
    void OnThresholdingZoomIn();
    void OnThresholdingZoomOut();
    void OnThresholdingSaveAsTif();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CheckState
    {
        bool inside = false;
        bool wasChecked = false;
    };

    // Moves the items of column from first on into a scroll area that
    // takes their place (scrolling up and down only).
    QScrollArea* scrollItems(QBoxLayout* column, int first);
    void invalidateLayouts();
    // Where a control of the dialog shows, in the dialog's coordinates.
    QRect shownRect(const QWidget* widget) const;
    // The boxes of the check column, for a drag over it.
    void updateCheckRects() const;
    void clearRow(int row);
    void colourButtonClicked(int row);
    QVector<CodeGenerator::PointRow> pointRows() const;
    void copyPane(const QString& text);
    void setMagnifyLook(bool magnify);
    void codeTestFinished(const CodeTest::Outcome& outcome);
    void stopCodeTest();
    void showResultList();
    // The result list goes away and comes back with the picker.
    void hideResultListWithTool();
    void showResultListWithTool();
    // The result list (open, or away with the tool) moves as far as the
    // picker has moved since it last went with it.
    void resultListFollows();
    // The picker or the capture window is minimised.
    bool toolMinimised() const;
    // Sets the stays-on-top flag of the picker and its result list; false
    // when the picker's was already so.
    bool setStaysOnTop(bool onTop);

    Ui_MyCatchScreen ui;
    PictureEdit* pictureEdit;
    QSize pictureSize{-1, -1};
    QList<QScrollArea*> scrollAreas;
    mutable QList<QRect> checkRects;
    QList<CheckState> checkStates;
    FindMultiColorResultDlg* resultDlg = nullptr;
    std::unique_ptr<CodeTestRunner> codeTestRunner;
    // The first picked point when the running code test started.
    QPoint testReference{-1, -1};
    // Stops the running test when the tab of the picture it runs on closes.
    QMetaObject::Connection testedViewGone;
    // A change of window flags hides the dialog only to show it again.
    bool changingFlags = false;
    // The result list was open when the picker went away.
    bool resultListWasShown = false;
    // Where the picker stood when the result list last went with it.
    QPoint listPickerPlace;
    QImage selImage;
    QString lastColorDiff;
    bool rowRefresh = true;
    bool checkRefresh = true;
    QPoint pressPos{-1, -1};
    QPoint movePos{-1, -1};
};
