#pragma once
// The code test's result list: one row per point the tested code found,
// the one equal to the first picked point marked; choosing a row pins the
// point in the picture view, closing the list (Escape, the frame's close)
// removes the pin.  A long
// result comes cut (CodeTest::kMaxPoints) with one row saying how many more
// points there were.

#include <QDialog>
#include <QPoint>
#include <QVector>

#include "ui_findmulticolorresultdlg.h"

class MyCatchScreen;

class FindMultiColorResultDlg : public QDialog
{
    Q_OBJECT
public:
    explicit FindMultiColorResultDlg(MyCatchScreen* parent);

    // more: points found beyond those listed; a last row says how many.
    void SetResultData(QVector<QPoint> points, QPoint reference, qint64 more = 0);
    QListWidget* list() const { return ui.resultlistWidget; }

signals:
    void locationThePoint(int x, int y);
    void hidePin();

public slots:
    // Escape and the window manager's close both end here.
    void reject() override;

private slots:
    void onCurrentTextChanged(const QString& text);

private:
    Ui_FindMultiColorResultDlg ui;
};
