// The window's face. The layout follows the controls placed on it, so the
// coordinates below are window coordinates; the picture's left edge is at
// window x = 10.
#include "Art.h"
#include "Ornaments.h"
#include "Palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace {

using namespace palette;

constexpr double kPictureX = 10;
constexpr int kWidth = 850;
constexpr int kHeight = 662;

QRectF Win(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left - kPictureX, top), QPointF(right - kPictureX, bottom));
}

QPointF WinPoint(double x, double y)
{
    return QPointF(x - kPictureX, y);
}

QFont Font(const ArtFonts& fonts, int pixels, bool bold)
{
    QFont font(fonts.family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Text centred in a box, with a soft shadow below it.
void ShadowedText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
                  const QColor& shadow)
{
    p.setFont(font);
    p.setPen(shadow);
    p.drawText(box.translated(1, 1), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// ---- Frame and ground ---------------------------------------------------------

const QRectF kInner(9.5, 9.5, 831, 633);  // the pale area: window x 19.5..850.5, y 9.5..642.5

void DrawFrame(QPainter& p)
{
    const QRectF outer(2.5, 2.5, 845, 647);
    QLinearGradient frame(outer.topLeft(), outer.bottomLeft());
    frame.setColorAt(0.0, kFrame.lighter(108));
    frame.setColorAt(1.0, kFrame);
    p.setBrush(frame);
    p.setPen(QPen(kFrameEdge, 1.5));
    p.drawRoundedRect(outer, 22, 22);

    QLinearGradient pale(kInner.topLeft(), kInner.bottomLeft());
    pale.setColorAt(0.0, kPaleTop);
    pale.setColorAt(0.45, QColor(248, 251, 248));
    pale.setColorAt(1.0, kPaleBottom);
    p.setBrush(pale);
    p.setPen(QPen(QColor(96, 176, 222), 1.0));
    p.drawRoundedRect(kInner, 16, 16);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(WithAlpha(kGold, 150), 1.0));
    p.drawRoundedRect(kInner.adjusted(3, 3, -3, -3), 13, 13);
}

// A faint lattice of eight-pointed stars over the pale ground.
void DrawLattice(QPainter& p)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(kInner.adjusted(4, 4, -4, -4), 12, 12);
    p.setClipPath(clip);
    p.setBrush(Qt::NoBrush);
    const double cell = 46;
    for (double y = kInner.top() + 20; y < kInner.bottom() + cell; y += cell) {
        for (double x = kInner.left() + 20; x < kInner.right() + cell; x += cell) {
            p.setPen(QPen(QColor(40, 110, 170, 22), 1.0));
            p.drawPath(KhatamPath(QPointF(x, y), 13));
            p.setPen(QPen(QColor(200, 150, 40, 26), 1.0));
            p.drawPath(DiamondPath(QPointF(x + cell / 2, y + cell / 2), 6, 6));
            p.drawLine(QPointF(x + 13, y), QPointF(x + cell - 13, y));
            p.drawLine(QPointF(x, y + 13), QPointF(x, y + cell - 13));
        }
    }
    p.restore();
}

// ---- The banner across the top --------------------------------------------------

// An open book, drawn in the middle of the right-hand rosette.
void DrawBook(QPainter& p, QPointF centre, double size)
{
    p.save();
    p.translate(centre);
    const double w = size;
    const double h = size * 0.62;
    QPainterPath left;
    left.moveTo(0, -h * 0.35);
    left.cubicTo(-w * 0.25, -h * 0.55, -w * 0.42, -h * 0.45, -w * 0.5, -h * 0.4);
    left.lineTo(-w * 0.5, h * 0.45);
    left.cubicTo(-w * 0.4, h * 0.38, -w * 0.2, h * 0.38, 0, h * 0.55);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(0, -h * 0.35);
    right.cubicTo(w * 0.25, -h * 0.55, w * 0.42, -h * 0.45, w * 0.5, -h * 0.4);
    right.lineTo(w * 0.5, h * 0.45);
    right.cubicTo(w * 0.4, h * 0.38, w * 0.2, h * 0.38, 0, h * 0.55);
    right.closeSubpath();
    QLinearGradient page(-w / 2, 0, w / 2, 0);
    page.setColorAt(0.0, QColor(236, 228, 206));
    page.setColorAt(0.48, QColor(255, 252, 240));
    page.setColorAt(0.52, QColor(255, 252, 240));
    page.setColorAt(1.0, QColor(236, 228, 206));
    p.setBrush(page);
    p.setPen(QPen(kGoldDark, 1.0));
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(150, 130, 100), 0.8));
    for (int i = 0; i < 3; ++i) {
        const double y = -h * 0.15 + i * h * 0.2;
        p.drawLine(QPointF(-w * 0.40, y), QPointF(-w * 0.1, y + h * 0.06));
        p.drawLine(QPointF(w * 0.40, y), QPointF(w * 0.1, y + h * 0.06));
    }
    p.restore();
}

void DrawBanner(QPainter& p, const ArtFonts& fonts)
{
    const QRectF band(16.5, 14.5, 796, 110);  // window x 26.5..822.5

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 40, 90, 45));
    p.drawRoundedRect(band.translated(1.5, 2.5), 14, 14);

    QLinearGradient blue(band.topLeft(), band.bottomLeft());
    blue.setColorAt(0.0, kBlue.lighter(118));
    blue.setColorAt(0.55, kBlue);
    blue.setColorAt(1.0, kNavy);
    p.setBrush(blue);
    p.setPen(QPen(kGoldDark, 1.0));
    p.drawRoundedRect(band, 14, 14);

    // Faint stars woven into the band, brighter near the middle.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(band.adjusted(5, 5, -5, -5), 10, 10);
    p.setClipPath(clip);
    p.setBrush(Qt::NoBrush);
    for (int row = 0; row < 3; ++row) {
        for (double x = band.left() + (row % 2 ? 36 : 12); x < band.right(); x += 48) {
            const QPointF c(x, band.top() + 8 + row * 47);
            p.setPen(QPen(QColor(255, 230, 150, 30), 1.0));
            p.drawPath(KhatamPath(c, 15));
            p.setPen(QPen(QColor(120, 200, 240, 26), 1.0));
            p.drawEllipse(c, 5, 5);
        }
    }
    QLinearGradient sheen(band.topLeft(), QPointF(band.left(), band.center().y()));
    sheen.setColorAt(0.0, QColor(255, 255, 255, 55));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(QRectF(band.left(), band.top(), band.width(), band.height() / 2));
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 1.2));
    p.drawRoundedRect(band.adjusted(4, 4, -4, -4), 10, 10);
    p.setPen(QPen(WithAlpha(kGoldLight, 110), 0.8));
    p.drawRoundedRect(band.adjusted(6.5, 6.5, -6.5, -6.5), 8, 8);

    // Right: the emblem and the product's name, where a Persian reader
    // starts.
    const QPointF emblem(band.right() - 52, band.center().y());
    DrawRosette(p, emblem, 42, kNavy);
    DrawBook(p, emblem + QPointF(0, 1), 28);

    const QString name = QStringLiteral("کلواشون");
    const QFont nameFont = Font(fonts, 54, true);
    const double nameRight = emblem.x() - 58;
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
    QPainterPath namePath;
    namePath.addText(QPointF(nameRight - nameWidth, band.top() + 62), nameFont, name);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 16, 48, 130));
    p.drawPath(namePath.translated(2, 2.5));
    FillGold(p, namePath, 1.3);

    p.setFont(Font(fonts, 15, false));
    p.setPen(QColor(0, 20, 60, 150));
    const QRectF motto(nameRight - 330, band.top() + 72, 330, 26);
    const QString mottoText = QStringLiteral("گنجینهٔ پرسش و پاسخ در دین، اخلاق و دانش");
    p.drawText(motto.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter, mottoText);
    p.setPen(QColor(230, 244, 255));
    p.drawText(motto, Qt::AlignRight | Qt::AlignVCenter, mottoText);

    // Left: a second emblem with the question mark, and Ferdowsi's opening
    // line.
    const QPointF question(band.left() + 50, band.center().y());
    DrawRosette(p, question, 38, kNavy);
    QFont mark = Font(fonts, 30, true);
    QPainterPath markPath;
    const QString q = QStringLiteral("؟");
    const QFontMetricsF mm(mark);
    markPath.addText(QPointF(question.x() - mm.horizontalAdvance(q) / 2, question.y() + 11), mark, q);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 16, 48, 120));
    p.drawPath(markPath.translated(1.2, 1.5));
    p.setBrush(QColor(255, 250, 235));
    p.drawPath(markPath);

    const QRectF verse(band.left() + 96, band.top() + 18, 250, 32);
    ShadowedText(p, verse, QStringLiteral("به نام خداوند جان و خرد"), Font(fonts, 21, true), kGoldLight,
                 QColor(0, 16, 48, 150));
    const QRectF verse2(band.left() + 96, band.top() + 52, 250, 28);
    ShadowedText(p, verse2, QStringLiteral("کزین برتر اندیشه برنگذرد"), Font(fonts, 17, false),
                 QColor(226, 240, 255), QColor(0, 16, 48, 150));
    DrawDivider(p, QPointF(verse.center().x(), band.top() + 90), 100, kGoldLight);

    // A gold upright between the verse and the name.
    const double split = verse.right() + 34;
    QLinearGradient upright(QPointF(0, band.top() + 14), QPointF(0, band.bottom() - 14));
    upright.setColorAt(0.0, WithAlpha(kGoldLight, 0));
    upright.setColorAt(0.5, kGoldLight);
    upright.setColorAt(1.0, WithAlpha(kGoldLight, 0));
    p.setPen(QPen(QBrush(upright), 1.2));
    p.drawLine(QPointF(split, band.top() + 14), QPointF(split, band.bottom() - 14));
    p.setPen(QPen(kGoldDark, 0.8));
    p.setBrush(kGoldLight);
    p.drawPath(DiamondPath(QPointF(split, band.center().y()), 5, 8));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(split, band.center().y() - 16), 1.8, 1.8);
    p.drawEllipse(QPointF(split, band.center().y() + 16), 1.8, 1.8);
}

// ---- The title line, the panels and their tabs --------------------------------

void DrawTitleBand(QPainter& p)
{
    // Behind the red title (226..507) and "عنوان پرسش:", which ends at x 581
    // (right to left) or 583 (left to right: its left edge 510 stays, and
    // Tahoma's caption is 73 pixels wide): the band reaches 3.5 beyond it.
    const QRectF band = Win(220.5, 162.5, 586.5, 189.5);
    QLinearGradient white(band.topLeft(), band.bottomLeft());
    white.setColorAt(0.0, QColor(255, 255, 255, 235));
    white.setColorAt(1.0, QColor(244, 249, 253, 235));
    p.setBrush(white);
    p.setPen(QPen(kColumnEdge, 1.0));
    p.drawRoundedRect(band, 9, 9);
    p.setPen(QPen(WithAlpha(kGold, 160), 1.0));
    p.drawLine(QPointF(band.left() + 10, band.bottom() - 3), QPointF(band.right() - 10, band.bottom() - 3));
}

void DrawCountBand(QPainter& p)
{
    // A quiet bed for the count labels (window x 49..234, y 137..155).
    const QRectF band = Win(40.5, 133.5, 243.5, 157.5);
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(QPen(WithAlpha(kColumnEdge, 140), 1.0));
    p.drawRoundedRect(band, 8, 8);
}

struct PanelPlace {
    double top;
    double bottom;
    QColor tab;
    const char16_t* mark;
};

void DrawTab(QPainter& p, const QRectF& tab, const QColor& colour, const QString& mark, const ArtFonts& fonts)
{
    QLinearGradient face(tab.topLeft(), tab.topRight());
    face.setColorAt(0.0, colour.lighter(135));
    face.setColorAt(0.45, colour);
    face.setColorAt(1.0, colour.darker(125));
    p.setBrush(face);
    p.setPen(QPen(colour.darker(160), 1.0));
    p.drawRoundedRect(tab, 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    p.drawRoundedRect(tab.adjusted(2, 2, -2, -2), 5, 5);

    // The mark reads from top to bottom, along the tab.
    const QFont font = Font(fonts, 12, true);
    const double length = QFontMetricsF(font).horizontalAdvance(mark);
    p.save();
    p.translate(tab.center());
    p.rotate(90);
    const QRectF box(-length / 2 - 20, -tab.width() / 2, length + 40, tab.width());
    ShadowedText(p, box, mark, font, Qt::white, QColor(0, 0, 0, 110));
    p.restore();

    // Small gold diamonds above and below the mark.
    p.setPen(QPen(kGoldDark, 0.8));
    p.setBrush(kGoldLight);
    const double gap = length / 2 + 9;
    for (double dy : {-gap, gap}) {
        if (std::abs(dy) + 8 < tab.height() / 2)
            p.drawPath(DiamondPath(tab.center() + QPointF(0, dy), 3.5, 5));
    }
    if (tab.height() > 150) {
        for (double dy : {-tab.height() / 2 + 16, tab.height() / 2 - 16})
            p.drawPath(DiamondPath(tab.center() + QPointF(0, dy), 3.5, 5));
    }
}

void DrawPanels(QPainter& p, const ArtFonts& fonts)
{
    const PanelPlace panels[] = {
        {193, 282, kQuestionTab, u"پرسش"},
        {288, 537, kAnswerTab, u"پاسخ"},
        {543, 636, kSourcesTab, u"منابع"},
    };
    for (const PanelPlace& place : panels) {
        const QRectF panel = Win(28.5, place.top + 0.5, 577.5, place.bottom - 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 40, 80, 40));
        p.drawRoundedRect(panel.translated(1.5, 2), 10, 10);

        QLinearGradient grey(panel.topLeft(), panel.bottomLeft());
        grey.setColorAt(0.0, kPanelTop);
        grey.setColorAt(1.0, kPanelBottom);
        p.setBrush(grey);
        p.setPen(QPen(kPanelEdge, 1.0));
        p.drawRoundedRect(panel, 10, 10);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.0));
        p.drawRoundedRect(panel.adjusted(1, 1, -1, -1), 9, 9);

        DrawTab(p, Win(555.5, place.top + 3.5, 576.5, place.bottom - 3.5), place.tab, QString::fromUtf16(place.mark),
                fonts);
    }
}

// ---- The ornamental strip -------------------------------------------------------

void DrawStrip(QPainter& p)
{
    // Its left edge leaves room for the title band's right end.
    const QRectF strip = Win(590.5, 134.5, 631.5, 639.5);
    QLinearGradient column(strip.topLeft(), strip.topRight());
    column.setColorAt(0.0, kNavy);
    column.setColorAt(0.5, kBlue.lighter(112));
    column.setColorAt(1.0, kNavy);
    p.setBrush(column);
    p.setPen(QPen(kGoldDark, 1.0));
    p.drawRoundedRect(strip, 9, 9);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 1.0));
    p.drawRoundedRect(strip.adjusted(3.5, 3.5, -3.5, -3.5), 6, 6);

    const double cx = strip.center().x();
    p.setPen(QPen(WithAlpha(kGoldLight, 150), 1.0));
    p.drawLine(QPointF(cx, strip.top() + 10), QPointF(cx, strip.bottom() - 10));

    const double step = 56;
    const double first = strip.top() + 30;
    for (double y = first; y < strip.bottom() - 20; y += step) {
        const QPointF c(cx, y);
        FillGold(p, KhatamPath(c, 16), 1.0);
        QRadialGradient blue(c, 9);
        blue.setColorAt(0.0, kTurquoise.lighter(160));
        blue.setColorAt(1.0, kTurquoise.darker(110));
        p.setBrush(blue);
        p.setPen(QPen(kGoldDark, 0.8));
        p.drawPath(KhatamPath(c, 9.5));
        p.setBrush(kNavy);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, 2.6, 2.6);
        if (y + step < strip.bottom() - 20) {
            const QPointF mid(cx, y + step / 2);
            p.setPen(QPen(kGoldDark, 0.8));
            p.setBrush(kGoldLight);
            p.drawPath(DiamondPath(mid, 5, 9));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(WithAlpha(kGoldLight, 140), 1.0));
            p.drawEllipse(mid + QPointF(-11, 0), 2, 2);
            p.drawEllipse(mid + QPointF(11, 0), 2, 2);
        }
    }
}

// ---- The right-hand column: lists, search field, search group ------------------

void DrawMagnifier(QPainter& p, QPointF centre, double radius)
{
    p.setBrush(QColor(214, 236, 252));
    p.setPen(QPen(QColor(40, 90, 150), 1.6));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(200, 120, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    const double d = radius * 0.72;
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + 4.5, d + 4.5));
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.0));
    p.drawArc(QRectF(centre.x() - radius + 1.8, centre.y() - radius + 1.8, radius * 1.2, radius * 1.2), 100 * 16,
              70 * 16);
}

void DrawColumn(QPainter& p, const ArtFonts& fonts)
{
    const QRectF column = Win(632.5, 134.5, 827.5, 639.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 40, 80, 35));
    p.drawRoundedRect(column.translated(1.5, 2), 12, 12);
    QLinearGradient pale(column.topLeft(), column.bottomLeft());
    pale.setColorAt(0.0, kColumnTop);
    pale.setColorAt(1.0, kColumnBottom);
    p.setBrush(pale);
    p.setPen(QPen(kColumnEdge, 1.0));
    p.drawRoundedRect(column, 12, 12);

    // Heading above the lists.
    const QRectF heading = Win(640, 137, 822, 160);
    const QFont font = Font(fonts, 13, true);
    p.setFont(font);
    p.setPen(kNavy);
    const QString title = QStringLiteral("فهرست پرسش‌ها");
    p.drawText(heading, Qt::AlignCenter, title);
    const double half = QFontMetricsF(font).horizontalAdvance(title) / 2;
    p.setPen(QPen(kGoldDark, 0.8));
    p.setBrush(kGoldLight);
    p.drawPath(DiamondPath(heading.center() + QPointF(-half - 12, 0.5), 3.5, 4.5));
    p.drawPath(DiamondPath(heading.center() + QPointF(half + 12, 0.5), 3.5, 4.5));

    // A bed a little larger than the lists (window 648,164 168 x 289).
    const QRectF bed = Win(645.5, 161.5, 819.5, 455.5);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(QPen(kColumnEdge, 1.0));
    p.drawRoundedRect(bed, 4, 4);

    // The search field: white with round ends, the magnifier at its left end
    // and the phrase box (window 689..794) on the rest.
    const QRectF field = Win(650.5, 457.5, 805.5, 475.5);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(96, 156, 204), 1.0));
    p.drawRoundedRect(field, 9, 9);
    DrawMagnifier(p, WinPoint(666, 465), 4.6);
    p.setPen(QPen(QColor(180, 206, 228), 1.0));
    p.drawLine(WinPoint(684.5, 460), WinPoint(684.5, 473));

    // The search group (window 650,476 167 x 85) in its own colour.
    const QRectF group = Win(648.5, 478.5, 818.5, 562.5);
    p.setBrush(kSearchGroup);
    p.setPen(QPen(kColumnEdge, 1.0));
    p.drawRoundedRect(group, 7, 7);

    // An emblem fills the column's foot.
    const QPointF emblem = WinPoint(733, 601);
    DrawDivider(p, QPointF(emblem.x() - 60, emblem.y()), 34, kGold);
    DrawDivider(p, QPointF(emblem.x() + 60, emblem.y()), 34, kGold);
    DrawRosette(p, emblem, 29, kBlue);
    FillGold(p, KhatamPath(emblem, 9), 0.8);
}

// ---- The small icons under the picture buttons ---------------------------------

void DrawWindowIcons(QPainter& p)
{
    // A flat tray holding all three buttons (834,29 25 x 20; 833,52 23 x 20;
    // 833,72 23 x 16), running over the frame's right edge.
    const QRectF tray = Win(831.5, 25.5, 859.5, 92.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 40, 80, 40));
    p.drawRoundedRect(tray.translated(-1, 1.5), 7, 7);
    p.setBrush(kTray);
    p.setPen(QPen(kFrameEdge, 1.0));
    p.drawRoundedRect(tray, 7, 7);

    const QPointF shift(-kPictureX, 0);
    PaintCloseIcon(p, kCloseIcon.translated(shift));
    PaintMinimiseIcon(p, kMinimiseIcon.translated(shift));
    PaintMessageIcon(p, kMessageIcon.translated(shift));
}

}  // namespace

QImage DrawBackground(const ArtFonts& fonts, qreal scale)
{
    // Drawn in the picture's own coordinates at `scale` times its size.
    QImage image(qRound(kWidth * scale), qRound(kHeight * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(kWindow);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    DrawFrame(p);
    DrawLattice(p);
    DrawBanner(p, fonts);
    DrawCountBand(p);
    DrawTitleBand(p);
    DrawPanels(p, fonts);
    DrawStrip(p);
    DrawColumn(p, fonts);
    DrawWindowIcons(p);
    p.end();
    return image;
}
