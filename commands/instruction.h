#pragma once
// The API help pop-up shown beside the side panel's API list.
//
// This is a plain stand-in with the pop-up's interface: it shows the
// function's name, its group and the parts of its record as text.  The
// command panel replaces the body with its full help view.

#include <QRect>
#include <QStringList>
#include <QWidget>

class QLabel;

class Instruction : public QWidget
{
    Q_OBJECT
public:
    explicit Instruction(QWidget* parent);

    // Fills the pop-up, sizes it to fit its texts and returns its geometry.
    QRect setStringList(const QString& name, const QString& group, const QStringList& parts);

signals:
    // An example was copied to the clipboard.
    void copyCommand(const QString& command, const QString& block);

private:
    QLabel* m_text;
};
