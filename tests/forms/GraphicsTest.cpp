// Colours, fonts, pictures and the canvas.
#include "FormsTestSupport.h"

#include "classes/Streaming.h"
#include "forms/ExtCtrls.h"

#include <QBuffer>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>

// Each case is a*b/c rounded to the nearest integer, with exact halves going away from zero. For
// example 5*3/2 = 7.5 gives 8 and -5*3/2 = -7.5 gives -8. The others check exact results
// (-12*120/96 = -15), ordinary rounding down (10*17/14 = 12.14 gives 12) and results below one
// half (1*1/3 gives 0).
TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, r;
    } cases[] = {{-12, 120, 96, -15}, {-12, 144, 96, -18}, {5, 3, 2, 8}, {-5, 3, 2, -8}, {7, 1, 2, 4}, {1, 1, 3, 0}, {10, 17, 14, 12}};
    // The streamed operands name the failing case, since the loop alone would not.
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

// A TColor integer keeps red in its lowest byte and blue in its third. For example 16504404 is
// 0xFBD654, which gives red 0x54 = 84, green 0xD6 = 214 and blue 0xFB = 251.
TEST(Colors, FixedColoursAreBlueGreenRed) {
    EXPECT_EQ(ColorToQColor(TColor(16504404)), QColor(84, 214, 251));
    EXPECT_EQ(ColorToQColor(TColor(16773307)), QColor(187, 240, 255));
    EXPECT_EQ(ColorToQColor(TColor(16744448)), QColor(0, 128, 255));
    EXPECT_EQ(ColorToQColor(clTeal), QColor(0, 128, 128));
    EXPECT_EQ(ColorToQColor(clOlive), QColor(128, 128, 0));
    EXPECT_EQ(ColorToQColor(clPurple), QColor(128, 0, 128));
    // The reverse conversion packs the same three channels back into that byte order.
    EXPECT_EQ(QColorToColor(QColor(84, 214, 251)), TColor(0xFBD654));
}

// System colours hold no RGB of their own. They resolve to the Active group of the application
// palette at the time of the call, so the expected values are read from that same palette.
TEST(Colors, SystemColoursFollowThePalette) {
    const QPalette pal = QGuiApplication::palette();
    EXPECT_EQ(ColorToQColor(clWindow), pal.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ColorToQColor(clWindowText), pal.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(ColorToQColor(clBtnFace), pal.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ColorToQColor(clHighlight), pal.color(QPalette::Active, QPalette::Highlight));
}

// Lookup ignores case, so "clred" finds clRed.
TEST(Colors, NamesReadBothWays) {
    struct Case {
        const char* name;
        TColor color;
    } cases[] = {{"clBlack", clBlack}, {"clred", clRed}, {"clWhite", clWhite}, {"clSilver", TColor(0xC0C0C0)},
                 {"clBtnFace", clBtnFace}, {"clWindow", clWindow}, {"clGrayText", clGrayText}};
    for (const Case& c : cases) {
        // Starting from 1, which no expected colour equals, shows whether the lookup really wrote
        // its result.
        TColor got = 1;
        EXPECT_TRUE(IdentToColor(QLatin1String(c.name), got)) << c.name;
        EXPECT_EQ(got, c.color) << c.name;
    }
    TColor got;
    // An unknown name returns false, and the output value is not checked.
    EXPECT_FALSE(IdentToColor(QStringLiteral("clNoSuch"), got));
    EXPECT_EQ(ColorToIdent(clTeal), QStringLiteral("clTeal"));
}

// The test skips itself when the Tahoma file is missing, because then no face of that name exists
// to match. Arial has no file of its own here, so fontconfig substitutes Liberation Sans for it.
TEST(Fonts, TahomaIsTheRegisteredOneAndArialComesThroughFontconfig) {
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) GTEST_SKIP() << "fonts-wine is not installed";
    TFont tahoma;
    tahoma.SetName(QStringLiteral("Tahoma"));
    // A negative height is a pixel size, so -12 must come out as 12 pixels.
    tahoma.SetHeight(-12);
    const QFontInfo ti(tahoma.ToQFont());
    EXPECT_EQ(ti.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(ti.pixelSize(), 12);
    tahoma.SetStyle(fsBold);
    EXPECT_TRUE(QFontInfo(tahoma.ToQFont()).bold());
    // Persian letters are in it.
    EXPECT_TRUE(QFontMetrics(tahoma.ToQFont()).inFont(QChar(0x06A9)));

    TFont arial;
    arial.SetName(QStringLiteral("Arial"));
    arial.SetHeight(-13);
    EXPECT_EQ(QFontInfo(arial.ToQFont()).family(), QStringLiteral("Liberation Sans"));
}

// Each row pairs a font height and style with the text height that the layouts rely on. The test
// checks both the raw font metrics and a canvas that has no painter, so the two paths must agree.
TEST(Fonts, TextHeightsAreThoseTheLayoutsWereMeasuredWith) {
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) GTEST_SKIP() << "fonts-wine is not installed";
    struct Case {
        int height;
        TFontStyles style;
        int textHeight;
    } cases[] = {{-12, 0, 14}, {-13, fsBold, 16}, {-11, 0, 13}, {-15, 0, 18}, {-18, 0, 22}};
    for (const Case& c : cases) {
        TFont f;
        f.SetName(QStringLiteral("Tahoma"));
        f.SetHeight(c.height);
        f.SetStyle(c.style);
        EXPECT_EQ(TextMetricsOf(f.ToQFont()).Height(), c.textHeight) << c.height;
        TCanvas canvas;
        canvas.Font = f;
        EXPECT_EQ(canvas.TextHeight(QStringLiteral("0")), c.textHeight) << c.height;
    }
}

// OnChange fires only when a value really changes. Setting the same height twice counts once, and
// the colour counts once, so the total is 2.
TEST(Fonts, ChangesAreAnnouncedOnce) {
    TFont f;
    int changes = 0;
    f.OnChange = [&]() { ++changes; };
    f.SetHeight(-12);
    f.SetHeight(-12);
    f.SetColor(clRed);
    EXPECT_EQ(changes, 2);
    TFont g;
    g.SetName(QStringLiteral("Tahoma"));
    g.SetStyle(fsBold | fsItalic);
    // Assign announces a single change even though name and style both differ. Assigning an equal
    // font a second time announces none.
    f.Assign(g);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(f.SameAs(g));
    f.Assign(g);
    EXPECT_EQ(changes, 3);
}

// The label is owned and parented by the form, so the form frees it.
TEST(Fonts, ParentFontFollowsUntilAFontOfItsOwnIsSet) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    form.Font().SetHeight(-14);
    EXPECT_EQ(label->Font().Height(), -14);
    EXPECT_TRUE(label->ParentFont());
    // Changing any part of the label's own font clears ParentFont. Later changes to the form then
    // stop reaching the label.
    label->Font().SetColor(clRed);
    EXPECT_FALSE(label->ParentFont());
    form.Font().SetHeight(-20);
    EXPECT_EQ(label->Font().Height(), -14);
    // Setting ParentFont again copies the whole parent font, so the label's red colour is replaced
    // by the form's colour.
    label->SetParentFont(true);
    EXPECT_EQ(label->Font().Height(), -20);
    EXPECT_EQ(label->Font().Color(), form.Font().Color());
}

TEST(Colors, ParentColorFollowsUntilAColourOfItsOwnIsSet) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    form.SetColor(TColor(0xFBD654));
    EXPECT_EQ(label->Color(), TColor(0xFBD654));
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    // An edit does not take its parent's colour and starts at clWindow, unlike the label.
    EXPECT_EQ(edit->Color(), clWindow);
    label->SetColor(clRed);
    form.SetColor(clWhite);
    EXPECT_EQ(label->Color(), clRed);
}

// ---- Pictures -------------------------------------------------------------------------------------
TEST(Picture, JpegAndBitmapFilesLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage img(25, 20, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const QString bmp = dir.filePath(QStringLiteral("glyph.bmp"));
    // Qt writes the bitmap, so the test needs no image files of its own.
    ASSERT_TRUE(img.save(bmp, "BMP"));
    TPicture p;
    p.LoadFromFile(bmp);
    EXPECT_EQ(p.Width(), 25);
    EXPECT_EQ(p.Height(), 20);

    const QString jpg = dir.filePath(QStringLiteral("pic.jpg"));
    // Without a JPEG writer plugin only the bitmap half can run.
    if (!img.save(jpg, "JPG")) GTEST_SKIP() << "Qt writes no JPEG here";
    p.LoadFromFile(jpg);
    EXPECT_EQ(p.Width(), 25);
    EXPECT_EQ(p.Source(), jpg);
    // JPEG compression is lossy, so each channel only has to land within 8 of the fill colour.
    const QColor c = p.Image().pixelColor(12, 10);
    EXPECT_NEAR(c.red(), 200, 8);
    EXPECT_NEAR(c.green(), 30, 8);
}

TEST(Picture, BadDataFails) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has a few header bytes followed by text that is not image data.
    f.write("\xFF\xD8\xFF\xE0 not really");
    f.close();
    TPicture p;
    EXPECT_THROW(p.LoadFromFile(bad), EInvalidGraphic);
    EXPECT_THROW(p.LoadFromFile(dir.filePath(QStringLiteral("none.jpg"))), EInvalidGraphic);
    // Neither failed load leaves anything behind in the picture.
    EXPECT_TRUE(p.Empty());
}

// ---- The canvas -------------------------------------------------------------------------------------
TEST(Canvas, FillsFramesAndDrawsLinesWithoutTheirEndPoint) {
    // The canvas draws through a painter owned by the test. The painter must be ended before the
    // pixels are read.
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    TCanvas c(&painter);
    c.Brush.Color = clRed;
    c.FillRect(Rect(2, 2, 6, 6));
    c.Pen.Color = clBlue;
    c.MoveTo(0, 10);
    c.LineTo(10, 10);
    c.Brush.Color = clGreen;
    c.FrameRect(Rect(12, 12, 18, 18));
    painter.end();
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(255, 0, 0));
    // FillRect(2,2,6,6) covers pixels 2 to 5 in each direction.
    EXPECT_EQ(img.pixelColor(6, 6), QColor(255, 255, 255));  // right and bottom are exclusive
    EXPECT_EQ(img.pixelColor(9, 10), QColor(0, 0, 255));
    // LineTo stops one pixel short of its end, yet PenPos still moves to the end point.
    EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 255, 255));
    EXPECT_EQ(c.PenPos, Point(10, 10));
    // FrameRect draws a one-pixel border in the brush colour and leaves the inside untouched.
    EXPECT_EQ(img.pixelColor(12, 15), QColor(0, 128, 0));
    EXPECT_EQ(img.pixelColor(14, 14), QColor(255, 255, 255));
}

TEST(Canvas, TextRectFillsAndClips) {
    QImage img(60, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    TCanvas c(&painter);
    c.Font.SetName(QStringLiteral("Tahoma"));
    c.Font.SetHeight(-12);
    c.Font.SetColor(clBlack);
    c.Brush.Color = clYellow;
    // Ten W characters are wider than the 30-pixel rectangle. The brush fills the whole rectangle,
    // and the text starts at offset 2,2 and is cut off at the right edge.
    c.TextRect(Rect(0, 0, 30, 20), 2, 2, QStringLiteral("WWWWWWWWWW"));
    painter.end();
    // This pixel lies inside the rectangle but below the text, so it shows the brush fill.
    EXPECT_EQ(img.pixelColor(1, 18), QColor(255, 255, 0));
    int dark = 0;
    for (int x = 30; x < 60; ++x)
        for (int y = 0; y < 20; ++y) dark += img.pixelColor(x, y) != QColor(255, 255, 255);
    EXPECT_EQ(dark, 0);  // nothing past the rectangle
    // Pixels with a grey level below 100 count as ink, which shows that text was really drawn.
    int ink = 0;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y) ink += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(ink, 10);
    EXPECT_GT(c.TextWidth(QStringLiteral("WW")), c.TextWidth(QStringLiteral("W")));
    EXPECT_GE(c.TextHeight(QStringLiteral("0")), 12);
}

// ---- Layout values ---------------------------------------------------------------------------------
namespace {
// Build reads the layout for this class from TVALUESFORM.json in the layout root.
class TValuesForm : public TForm {
    TIRMOVAN_CLASS(TValuesForm)
public:
    using TForm::TForm;
};
}  // namespace

TEST(LayoutValues, ColoursFontsCursorsAndBadValues) {
    QTemporaryDir dir;
    const QString root = LayoutRoot();
    // The layout root points at the temporary directory, and the old root is put back at the end.
    SetLayoutRoot(dir.path());
    auto write = [&](const char* json) {
        QFile f(dir.filePath(QStringLiteral("TVALUESFORM.json")));
        // Truncate lets each write fully replace the previous layout.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(json);
    };
    // Values may be identifiers or plain numbers. A font is a nested object, and a style set is an
    // array of names.
    write(R"({"name":"V1","properties":{"Color":"clTeal","BiDiMode":"bdRightToLeft","ParentBiDiMode":false},
      "components":[{"class":"TLabel","name":"L","properties":{"Color":16504404,"Cursor":"crHandPoint",
      "Font":{"Name":"Tahoma","Height":-13,"Color":"clRed","Style":["fsBold"],"Charset":"ARABIC_CHARSET"},"ParentFont":false}}]})");
    {
        TValuesForm form(nullptr);
        form.Build();
        EXPECT_EQ(form.Color(), clTeal);
        EXPECT_EQ(form.BiDiMode(), bdRightToLeft);
        auto* l = dynamic_cast<TLabel*>(form.FindComponent(QStringLiteral("L")));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Color(), TColor(16504404));
        EXPECT_EQ(l->Cursor(), crHandPoint);
        EXPECT_EQ(l->Font().Height(), -13);
        EXPECT_EQ(l->Font().Color(), clRed);
        EXPECT_EQ(l->Font().Style(), TFontStyles(fsBold));
        EXPECT_EQ(l->Font().Charset(), ARABIC_CHARSET);
        EXPECT_EQ(l->BiDiMode(), bdRightToLeft);  // inherited
    }
    // Each message names the component and the property. An unknown value and an unknown property
    // give different texts.
    struct Bad {
        const char* json;
        const char* message;
    } bad[] = {
        {R"({"name":"V1","properties":{"Color":"clNoSuch"}})", "Error reading V1.Color: Invalid property value"},
        {R"({"name":"V1","properties":{"Position":"poNowhere"}})", "Error reading V1.Position: Invalid property value"},
        {R"({"name":"V1","components":[{"class":"TLabel","name":"L","properties":{"Cursor":"crNoSuch"}}]})",
         "Error reading L.Cursor: Invalid property value"},
        {R"({"name":"V1","components":[{"class":"TLabel","name":"L","properties":{"Frobs":1}}]})",
         "Error reading L.Frobs: Property Frobs does not exist"},
    };
    for (const Bad& b : bad) {
        write(b.json);
        TValuesForm form(nullptr);
        // A Build that returns normally is itself a failure. An exception other than EReadError
        // escapes and fails the test.
        try {
            form.Build();
            ADD_FAILURE() << b.json;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), QLatin1String(b.message));
        }
    }
    SetLayoutRoot(root);
}
