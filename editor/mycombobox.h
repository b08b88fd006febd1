#pragma once
// An editable history box of the find dialogs that hands chosen Alt-key
// shortcuts on to its dialog instead of handling them itself.

#include <QComboBox>
#include <QList>

class MyComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit MyComboBox(QWidget* parent = nullptr);

    // Key presses that carry any of modifiers and whose key is in keys are
    // left to the parent.  Without filter keys the box is a plain QComboBox.
    void setFilterKeys(Qt::KeyboardModifiers modifiers, const QList<int>& keys);

    // Makes the box an editable text field over a history that the owner
    // keeps (nothing is added on Return), completing inline with regard to
    // case.
    void setUpHistory();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool isFiltered(const QKeyEvent* e) const;
    void watchLineEdit();

    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    QList<int> m_keys;
};
