#pragma once
// The picker's coordinate field: shows the cursor's position while the
// mouse moves over the picture; a typed "x,y" and Return centre the view on
// that point.

#include <QLineEdit>

class VornLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit VornLineEdit(QWidget* parent = nullptr);

signals:
    void location(int x, int y, bool showPin);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
