#pragma once
// Style functions: give single widgets of dialogs and menus the program's
// look.  Each replaces the widget's own style sheet and changes nothing else;
// the caller sets the object name itself.  With an empty name the line-edit,
// label, combo-box and check-box functions set bare declarations that apply
// to that widget alone.

#include <QString>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

void setButtonStyle(QPushButton* button, const QString& name);
void setLineEditStyle(QLineEdit* edit, const QString& name);
void setLabelStyle(QLabel* label, const QString& name);
void setComboBoxStyle(QComboBox* box, const QString& name);
void setCheckBoxStyle(QCheckBox* box, const QString& name);
void setMenuStyle(QMenu* menu, const QString& name);

// Gives buttons that stand side by side one width, the widest one's, so
// "ok" is no narrower than "cancel".  Changes the minimum widths only.
void sizeButtonsAlike(std::initializer_list<QPushButton*> buttons);
