/*
 * Gives single widgets the program's look by replacing each one's style sheet with rules built
 * from resource images and colours. Buttons and menus get rules scoped to the given object name;
 * line edits, combo boxes, labels and check boxes share two declaration strings, which ruleOrBare
 * either wraps in a "Class#name{...}" rule or sets bare. sizeButtonsAlike stands apart and touches
 * minimum widths only.
 */
#include "common/stylefunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
// The field look serves line edits and combo boxes; the text look serves labels and check boxes.
const char kFieldLook[] = "border-image:url(:/images/images/search_back.png);color:black;";
const char kTextLook[] = "color:#a1a2a3;";

// "Class#name{declarations}" with a name, the bare declarations without.
QString ruleOrBare(const char* cls, const QString& name, const char* declarations)
{
    if (name.isEmpty())
        return QString::fromLatin1(declarations);
    // For example, ("QLabel", "title", kTextLook) gives "QLabel#title{color:#a1a2a3;}".
    return QStringLiteral("%1#%2{%3}").arg(QLatin1String(cls), name, QLatin1String(declarations));
}
} // namespace

void setButtonStyle(QPushButton* button, const QString& name)
{
    // The 3 after each border-image cuts 3-pixel edge slices to match border-width 3, so corners
    // keep their size while the middle stretches.
    button->setStyleSheet(
        QStringLiteral("QPushButton#%1{background: transparent; border-width: 3; "
                       "border-image:url(:/images/images/button_back_icon.png) 3;color:#a1a2a3;}\n"
                       // The button Return presses: the dialog's default, or
                       // the button the user moved the focus to.
                       "QPushButton#%1:default{border-image:url(:/images/images/button_default_icon.png) 3;"
                       "color:#ffffff;}\n"
                       "QPushButton#%1:hover{border-image:url(:/images/images/button_hover_icon.png) 3}\n"
                       "QPushButton#%1:pressed,QPushButton#%1:open"
                       "{border-image:url(:/images/images/button_click_icon.png) 3}\n"
                       // A button that cannot be pressed must not look as if it could.
                       "QPushButton#%1:disabled{color:#5c5f66}")
            .arg(name));
}

void setLineEditStyle(QLineEdit* edit, const QString& name)
{
    edit->setStyleSheet(ruleOrBare("QLineEdit", name, kFieldLook));
}

void setLabelStyle(QLabel* label, const QString& name)
{
    label->setStyleSheet(ruleOrBare("QLabel", name, kTextLook));
}

void setComboBoxStyle(QComboBox* box, const QString& name)
{
    box->setStyleSheet(ruleOrBare("QComboBox", name, kFieldLook));
}

void setCheckBoxStyle(QCheckBox* box, const QString& name)
{
    box->setStyleSheet(ruleOrBare("QCheckBox", name, kTextLook));
}

void setMenuStyle(QMenu* menu, const QString& name)
{
    menu->setStyleSheet(QStringLiteral("QMenu#%1{margin:0px;}\n"
                                       "QMenu#%1::item{height: 28px;border-right:1px solid white;}")
                            .arg(name));
}

void sizeButtonsAlike(std::initializer_list<QPushButton*> buttons)
{
    int widest = 0;
    for (QPushButton* button : buttons)
        widest = qMax(widest, qMax(button->sizeHint().width(), button->minimumWidth()));
    for (QPushButton* button : buttons)
        button->setMinimumWidth(widest);
}
