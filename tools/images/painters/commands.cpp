// Pictures of the side panel: its six page buttons (normal and selected, for
// the Chinese and the English interface, and with the glyph alone), the page ground, the separator
// under the search box and the icon of an API function entry.
#include <QFont>
#include <QFontMetricsF>

#include "imagekit.h"

using namespace ImageKit;

namespace {

// ---- page buttons (30 x 106: a vertical tab with a glyph and a label, long
// enough for the longest label at a size that stays readable at the four
// fifths the button shows) -----------------------------------------------------

enum class Glyph { Functions, Api, Controls, Devices, Bookmarks, CallStack };

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour)
{
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal w = box.width();
    p.setPen(pen(colour, 1.3));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Functions: {
        // "f(x)"-like: a hooked stroke and two parentheses.
        QPainterPath f;
        f.moveTo(x + w * 0.55, y + w * 0.15);
        f.quadTo(x + w * 0.35, y + w * 0.1, x + w * 0.38, y + w * 0.4);
        f.lineTo(x + w * 0.32, y + w * 0.88);
        p.drawPath(f);
        p.drawLine(QPointF(x + w * 0.22, y + w * 0.42), QPointF(x + w * 0.55, y + w * 0.42));
        p.drawArc(QRectF(x + w * 0.56, y + w * 0.3, w * 0.2, w * 0.6), 100 * 16, 160 * 16);
        p.drawArc(QRectF(x + w * 0.7, y + w * 0.3, w * 0.2, w * 0.6), -80 * 16, 160 * 16);
        break;
    }
    case Glyph::Api: {
        // An open book.
        QPainterPath book;
        book.moveTo(x + w * 0.5, y + w * 0.25);
        book.quadTo(x + w * 0.3, y + w * 0.15, x + w * 0.1, y + w * 0.22);
        book.lineTo(x + w * 0.1, y + w * 0.82);
        book.quadTo(x + w * 0.3, y + w * 0.75, x + w * 0.5, y + w * 0.85);
        book.quadTo(x + w * 0.7, y + w * 0.75, x + w * 0.9, y + w * 0.82);
        book.lineTo(x + w * 0.9, y + w * 0.22);
        book.quadTo(x + w * 0.7, y + w * 0.15, x + w * 0.5, y + w * 0.25);
        book.lineTo(x + w * 0.5, y + w * 0.85);
        p.drawPath(book);
        break;
    }
    case Glyph::Controls:
        // Two stacked controls.
        p.drawRoundedRect(QRectF(x + w * 0.12, y + w * 0.18, w * 0.76, w * 0.26), 2, 2);
        p.drawRoundedRect(QRectF(x + w * 0.12, y + w * 0.56, w * 0.76, w * 0.26), 2, 2);
        p.drawLine(QPointF(x + w * 0.22, y + w * 0.31), QPointF(x + w * 0.5, y + w * 0.31));
        break;
    case Glyph::Devices:
        // A phone.
        p.drawRoundedRect(QRectF(x + w * 0.28, y + w * 0.08, w * 0.44, w * 0.84), 3, 3);
        p.drawLine(QPointF(x + w * 0.44, y + w * 0.8), QPointF(x + w * 0.56, y + w * 0.8));
        break;
    case Glyph::Bookmarks: {
        QPainterPath mark;
        mark.moveTo(x + w * 0.28, y + w * 0.1);
        mark.lineTo(x + w * 0.72, y + w * 0.1);
        mark.lineTo(x + w * 0.72, y + w * 0.9);
        mark.lineTo(x + w * 0.5, y + w * 0.68);
        mark.lineTo(x + w * 0.28, y + w * 0.9);
        mark.closeSubpath();
        p.drawPath(mark);
        break;
    }
    case Glyph::CallStack:
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(x + w * (0.14 + 0.06 * i), y + w * (0.14 + 0.26 * i), w * 0.6, w * 0.2), 1.5, 1.5);
        break;
    }
}

struct ButtonArt {
    const char* base;
    Glyph glyph;
    const char* chinese;
    const char* english;
};

const ButtonArt kButtons[] = {
    {"script_function", Glyph::Functions, "函数", "functions"},
    {"command", Glyph::Api, "接口", "API"},
    {"ui_command", Glyph::Controls, "控件", "controls"},
    {"dev_pis", Glyph::Devices, "设备", "devices"},
    {"bookmark", Glyph::Bookmarks, "书签", "bookmarks"},
    {"callstack", Glyph::CallStack, "调用栈", "call stack"},
};

bool isChinese(const QString& label)
{
    for (const QChar c : label) {
        if (c.unicode() >= 0x2e80)
            return true;
    }
    return false;
}

QFont labelFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    return font;
}

// The tab, its glyph's box and the room left for the label.
struct ButtonLayout {
    QRectF tab;
    qreal glyphSize;
    QRectF label;
    explicit ButtonLayout(const QSizeF& s)
        : tab(QPointF(1.5, 1.5), s - QSizeF(3, 3))
        // A small glyph at the top leaves the length of the tab to the label.
        , glyphSize(tab.width() - 12)
    {
        const qreal top = tab.top() + 4 + glyphSize + 4;
        label = QRectF(tab.left(), top, tab.width(), tab.bottom() - 4 - top);
    }
};

// The largest size, within the bounds, at which the label fits its room.
int fittingPixels(const QString& label, const QRectF& area)
{
    // Chinese stands upright, one character under the other; Latin text
    // runs down the tab.
    const bool chinese = isChinese(label);
    int pixels = chinese ? 16 : 15;
    for (; pixels > 10; --pixels) {
        const QFontMetricsF metrics(labelFont(pixels));
        const qreal length = chinese ? metrics.height() * 0.92 * label.size() : metrics.horizontalAdvance(label);
        if (length <= area.height())
            break;
    }
    return pixels;
}

// One size for the labels of a language: the tabs sit in one column, where
// a label drawn smaller than the others looks like a fault.
int labelPixels(const QRectF& area, bool english)
{
    int pixels = 16;
    for (const ButtonArt& art : kButtons)
        pixels = qMin(pixels, fittingPixels(QString::fromUtf8(english ? art.english : art.chinese), area));
    return pixels;
}

void paintPageButton(QPainter& p, const QSizeF& s, Glyph glyph, const QString& label, bool english, bool selected)
{
    const ButtonLayout layout(s);
    p.setPen(pen(selected ? Colour::accentLight : Colour::line, 1));
    p.setBrush(selected ? Colour::accent : Colour::groundLight);
    p.drawRoundedRect(layout.tab, 3, 3);

    const QColor ink = selected ? Qt::white : Colour::glyph;
    const QRectF& tab = layout.tab;
    drawGlyph(p, glyph,
              QRectF(tab.center().x() - layout.glyphSize / 2, tab.top() + 4, layout.glyphSize, layout.glyphSize), ink);

    // The button shows the picture at four fifths of its size: the labels
    // are painted large enough to stay readable there, and as large as the
    // longest of them lets them be.
    const QRectF& area = layout.label;
    const QFont font = labelFont(labelPixels(area, english));
    p.setPen(ink);
    p.setFont(font);
    if (isChinese(label)) {
        const qreal step = QFontMetricsF(font).height() * 0.92;
        qreal y = area.top() + (area.height() - step * label.size()) / 2;
        for (const QChar c : label) {
            p.drawText(QRectF(area.left(), y, area.width(), step), Qt::AlignCenter, QString(c));
            y += step;
        }
        return;
    }
    // Read with the head tilted to the right.
    const QRectF along(0, 0, area.height(), area.width());
    p.save();
    p.translate(area.right(), area.top());
    p.rotate(90);
    p.drawText(along, Qt::AlignCenter, label);
    p.restore();
}

// The same tab without its label, for a column too low for six labelled
// tabs: the glyph alone, as large as the tab's width lets it be.
void paintGlyphButton(QPainter& p, const QSizeF& s, Glyph glyph, bool selected)
{
    const QRectF tab(QPointF(1.5, 1.5), s - QSizeF(3, 3));
    p.setPen(pen(selected ? Colour::accentLight : Colour::line, 1));
    p.setBrush(selected ? Colour::accent : Colour::groundLight);
    p.drawRoundedRect(tab, 3, 3);
    const qreal size = tab.width() - 6;
    drawGlyph(p, glyph, QRectF(tab.center().x() - size / 2, tab.center().y() - size / 2, size, size),
              selected ? Qt::white : Colour::glyph);
}

// Registers the four labelled pictures and the two glyph pictures of every
// button.
struct RegisterButtons {
    RegisterButtons()
    {
        for (const ButtonArt& art : kButtons) {
            for (int variant = 0; variant < 4; ++variant) {
                const bool selected = variant & 1;
                const bool english = variant & 2;
                const QString file = QLatin1String(art.base) + (selected ? QStringLiteral("_select_icon") : QStringLiteral("_icon"))
                                     + (english ? QStringLiteral("_en.png") : QStringLiteral(".png"));
                const QString label = QString::fromUtf8(english ? art.english : art.chinese);
                const Glyph glyph = art.glyph;
                registry().append({file, QSize(30, 106),
                                   [glyph, label, english, selected](QPainter& p, const QSizeF& s) {
                                       paintPageButton(p, s, glyph, label, english, selected);
                                   },
                                   true});
            }
            for (const bool selected : {false, true}) {
                const QString file = QLatin1String(art.base)
                                     + (selected ? QStringLiteral("_glyph_select_icon.png") : QStringLiteral("_glyph_icon.png"));
                const Glyph glyph = art.glyph;
                registry().append({file, QSize(30, 34),
                                   [glyph, selected](QPainter& p, const QSizeF& s) { paintGlyphButton(p, s, glyph, selected); },
                                   true});
            }
        }
    }
} s_buttons;

// ---- page ground, separator and list icon ------------------------------------

void paintPageBack(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(QPointF(0, 0), s), Colour::groundDark);
}

void paintBackLine(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(0, 0, s.width(), 1), Colour::line);
}

void paintCommandItem(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::accentLight, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.15, w * 0.15, w * 0.7, w * 0.7), 2, 2);
    p.drawLine(QPointF(w * 0.32, w * 0.4), QPointF(w * 0.68, w * 0.4));
    p.drawLine(QPointF(w * 0.32, w * 0.6), QPointF(w * 0.56, w * 0.6));
}

} // namespace

TAVRIN_IMAGE_EXACT("command_in_back.png", 16, 16, paintPageBack)
TAVRIN_IMAGE_EXACT("command_back_line.png", 16, 1, paintBackLine)
TAVRIN_IMAGE("command_item_icon.png", 16, 16, paintCommandItem)
