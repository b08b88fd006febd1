#pragma once
// The help pop-up of the API list: a small frameless white window showing
// one function's prototypes, its description with the parameter table and
// its example, with a button that puts the example into the current editor.
// One per main window, made without parent; the API tree shows it when the
// mouse rests on a function.

#include <QRect>
#include <QStringList>
#include <QWidget>

namespace Ui {
class Instruction;
}

class Instruction : public QWidget
{
    Q_OBJECT
public:
    explicit Instruction(QWidget* parent);
    ~Instruction() override;

    // Fills the pop-up from the parts of a command item record (0 name,
    // 1 prototypes, 2 description, 3 parameters, 4 example, 5 extra) and
    // returns its new geometry: same corner and width, the height the three
    // texts need.  Neither shows nor moves it.  Two parts or fewer change
    // nothing.
    QRect setStringList(const QString& name, const QString& category, const QStringList& parts);

    // A description with its Markdown parameter table turned into lines of
    // "name : type , meaning".
    static QString FormatContentText(QString text);

    QString name() const { return m_name; }
    QString category() const { return m_category; }

signals:
    void copyCommand(const QString& name, const QString& category);

public slots:
    // Puts the shown example on the clipboard and reports it.
    void copy();

protected:
    bool event(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    Ui::Instruction* ui;
    QString m_name;
    QString m_category;
};
