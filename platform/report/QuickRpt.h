// The report: a component placed on a form that walks a data set and builds
// one page store of A4 pages from its bands and their printables, shows the
// pages in its preview window and prints them. Every length is kept in
// tenths of a millimetre, as the layout's Values lists give it.
#pragma once

#include "db/DB.h"
#include "forms/Controls.h"
#include "report/QRPageStore.h"

#include <memory>
#include <vector>

class QPrinter;
class TQRBand;
class TQRPreviewWindow;
class TQuickRep;

// A side-by-side frame of a printable or band; no side is drawn by default.
struct TQRFrame {
    TColor Color = clBlack;
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};

// ---- Printables --------------------------------------------------------------
// Something printed inside a band: a box (height, left, top, width) measured
// from the band's top-left corner.
class TQRPrintable : public TComponent {
    TIRMOVAN_CLASS(TQRPrintable)
public:
    explicit TQRPrintable(TComponent* AOwner);
    ~TQRPrintable() override;

    TQRBand* Band() const { return band_; }
    void SetParentComponent(TComponent* parent) override;

    // Size.Values: height, left, top, width.
    double SizeHeight() const { return height_; }
    double SizeLeft() const { return left_; }
    double SizeTop() const { return top_; }
    double SizeWidth() const { return width_; }
    void SetSize(double height, double left, double top, double width);

    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    // The font printed with: the report's while ParentFont is on.
    const TFont& Font() const;
    TFont& OwnFont() { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value) { parentFont_ = value; }
    TQRFrame& Frame() { return frame_; }
    const TQRFrame& Frame() const { return frame_; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value) { alignment_ = value; }

    // Adds what the printable prints to the store, its box's top-left corner
    // at (x, y) on the paper in tenths of a millimetre.
    virtual void Print(TQRPageStore& store, double x, double y);

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    TQuickRep* Report() const;
    QRectF BoxAt(double x, double y) const;  // hundredths of a millimetre
    bool RightToLeft() const;
    // The font as printed: its point size (FontSize when the layout gave
    // one) turned into hundredths of a millimetre.
    QFont PrintFont() const;
    // The alignment as printed: a physical edge, or the centre.
    Qt::Alignment PrintAlignment() const;
    // Lays the text out in the box, wrapped at its width when `wrap`, and
    // adds the lines that fit in its height.
    void PrintText(TQRPageStore& store, const QRectF& box, const QString& text, bool wrap);
    void PrintFrame(TQRPageStore& store, const QRectF& box);

    bool transparent_ = false;

private:
    friend class TQRBand;
    TQRBand* band_ = nullptr;
    double height_ = 0, left_ = 0, top_ = 0, width_ = 0;
    TColor color_ = clWhite;
    TFont font_;
    bool parentFont_ = true;
    int fontSize_ = 0;
    TQRFrame frame_;
    TAlignment alignment_ = taLeftJustify;
};

// A caption; the box is filled with its colour unless Transparent.
class TQRLabel : public TQRPrintable {
    TIRMOVAN_CLASS(TQRLabel)
public:
    explicit TQRLabel(TComponent* AOwner);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    bool AutoSize() const { return autoSize_; }
    bool WordWrap() const { return wordWrap_; }
    bool Transparent() const { return transparent_; }

    void Print(TQRPageStore& store, double x, double y) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    void PrintLabel(TQRPageStore& store, double x, double y);
    QString caption_;
    // What the label printed last, where, and from what settings.
    QString printedKey_;
    QPointF printedAt_;
    std::vector<TQRDrawItem> printed_;
    bool autoSize_ = true;
    bool wordWrap_ = true;
    bool alignToBand_ = false;
    bool autoStretch_ = false;
};

// A picture: JPEG through the jpeg layer, other formats through Qt. With
// Stretch the whole picture is scaled into the box without keeping its
// proportions; otherwise drawn at its size (at 96 pixels per inch).
class TQRImage : public TQRPrintable {
    TIRMOVAN_CLASS(TQRImage)
public:
    explicit TQRImage(TComponent* AOwner);
    TPicture& Picture() { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value) { stretch_ = value; }

    void Print(TQRPageStore& store, double x, double y) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool autoSize_ = false;
};

enum TQRShapeType { qrsRectangle, qrsHorLine, qrsVertLine };

// A rectangle (or line): outline one device pixel wide, filled with the brush.
class TQRShape : public TQRPrintable {
    TIRMOVAN_CLASS(TQRShape)
public:
    explicit TQRShape(TComponent* AOwner);
    TQRShapeType Shape() const { return shape_; }
    TBrush& Brush() { return brush_; }
    TPen& Pen() { return pen_; }

    void Print(TQRPageStore& store, double x, double y) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    TQRShapeType shape_ = qrsRectangle;
    TBrush brush_;
    TPen pen_;
};

// The text of a column of the current record, as rich text when it is in
// RTF (its formats, fonts, colours, alignment and direction) and as plain
// text otherwise; wrapped at the box's width, only the lines that fit whole
// in its height printed, from the first.
class TQRDBRichText : public TQRPrintable {
    TIRMOVAN_CLASS(TQRDBRichText)
public:
    explicit TQRDBRichText(TComponent* AOwner);
    ~TQRDBRichText() override;
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& name) { dataField_ = name; }
    // The column, looked up by name each time: a message handler may close
    // or reopen the data set between two prints and free its fields. None
    // while the data set is closed.
    TField* Field() const;

    void Print(TQRPageStore& store, double x, double y) override;
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* dataSet_ = nullptr;
    QString dataField_;
    bool autoStretch_ = false;
};

// ---- Bands -----------------------------------------------------------------------
enum TQRBandType { rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbColumnHeader, rbGroupHeader,
                   rbGroupFooter, rbSubDetail, rbChild, rbOverlay };

class TQRBand : public TComponent {
    TIRMOVAN_CLASS(TQRBand)
public:
    explicit TQRBand(TComponent* AOwner);
    ~TQRBand() override;

    TQuickRep* Report() const { return report_; }
    void SetParentComponent(TComponent* parent) override;
    TQRBandType BandType() const { return bandType_; }
    void SetBandType(TQRBandType type) { bandType_ = type; }
    // Size.Values: height, width.
    double SizeHeight() const { return height_; }
    double SizeWidth() const { return width_; }
    void SetSize(double height, double width) { height_ = height, width_ = width; }
    TColor Color() const { return color_; }
    TQRFrame& Frame() { return frame_; }
    const TQRFrame& Frame() const { return frame_; }
    // The printables in layout order, the order in which they are printed.
    const std::vector<TQRPrintable*>& Printables() const { return printables_; }

    // Fills the band's rectangle, its top-left corner at (x, y) in tenths of
    // a millimetre, and prints its printables in order.
    void Print(TQRPageStore& store, double x, double y);

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

private:
    friend class TQRPrintable;
    friend class TQuickRep;
    TQuickRep* report_ = nullptr;
    TQRBandType bandType_ = rbDetail;
    double height_ = 0, width_ = 0;
    TColor color_ = clWhite;
    TQRFrame frame_;
    std::vector<TQRPrintable*> printables_;
};

// ---- The report ---------------------------------------------------------------------
enum TQROption { FirstPageHeader = 1, LastPageFooter = 2, Compression = 4 };

// One building of pages, with its busy flag and its cancel. The preview's
// building and a printout's are kept apart, so that ending one never leaves
// the other waiting.
struct TQRBuild {
    bool busy = false;
    bool cancelled = false;
};

struct TQRPageSetup {
    // Values: bottom margin, length, top margin, width, left margin, right
    // margin, column space (tenths of a millimetre).
    double BottomMargin = 50, Length = 2970, TopMargin = 50, Width = 2100, LeftMargin = 100, RightMargin = 100,
           ColumnSpace = 0;
    int Columns = 1;
    bool Portrait = true;
    QString PaperSize = QStringLiteral("A4");
};

class TQuickRep : public TComponent {
    TIRMOVAN_CLASS(TQuickRep)
public:
    explicit TQuickRep(TComponent* AOwner);
    ~TQuickRep() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TQRPageSetup& Page() { return page_; }
    const TQRPageSetup& Page() const { return page_; }
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options) { options_ = options; }
    bool PrintIfEmpty() const { return printIfEmpty_; }
    void SetPrintIfEmpty(bool value) { printIfEmpty_ = value; }
    TFont& Font() { return font_; }
    QString ReportTitle() const { return reportTitle_; }
    const std::vector<TQRBand*>& Bands() const { return bands_; }
    // Right-to-left mode, taken from the form that holds the report.
    bool RightToLeft() const;

    // Builds the pages into `store`, walking the data set from its first
    // record to its last and letting waiting messages run before each one.
    // Stops before the next record once `build` is cancelled. A failure ends
    // the building (`build` is no longer busy) and is passed on; so does
    // moving a data set that a message handler has closed.
    void Prepare(TQRPageStore& store, TQRBuild& build);
    // Busy building the preview's pages or a printout's.
    bool Busy() const { return previewBuild_.busy || printBuild_.busy; }
    bool Printing() const { return printBuild_.busy; }

    // Builds the pages and shows them in a preview window that is not modal;
    // returns once the window is closed, the building is cancelled or the
    // application is ending; at once while the report is busy. While a
    // preview window is open, brings it to the front and returns.
    void Preview();
    // The open preview window and its pages; null when none is open.
    TQRPreviewWindow* PreviewWindow() const { return preview_; }
    TQRPageStore* PageStore() const { return store_.get(); }
    // Told when the preview window has been opened (before the pages are
    // built), and when all pages are built (before the wait for its closing).
    std::function<void(TQRPreviewWindow*)> OnPreview;
    std::function<void(TQRPreviewWindow*)> OnPreviewBuilt;

    // The printer of the report, made on first use with the report's paper,
    // orientation and one copy; the printer setup keeps its choices.
    QPrinter* Printer();
    // Builds the pages again into a page store of its own and prints them on
    // Printer(), with the window "Printing progress" on top until the pages
    // have been handed over to the printer; its Cancel ends the printout at
    // any point. Does nothing while busy, or when the printer is a real one
    // and none is installed. Closing the preview window ends the printout too.
    void Print();
    // Prints pages loaded from a report file as they are, without a walk,
    // with the same progress window.
    void PrintLoaded(const TQRPageStore& pages);
    // Ends the printout being built or handed over; what was not yet handed
    // over is not printed.
    void CancelPrint() { printBuild_.cancelled = true; }
    // Asks for the printer's settings (modal); kept for later printouts.
    void PrinterSetup(QWidget* parent);

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TQRBand;
    friend class TQRPreviewWindow;
    void PreviewClosed();
    TDataSet* dataSet_ = nullptr;
    TQRPageSetup page_;
    unsigned options_ = FirstPageHeader;
    bool printIfEmpty_ = true;
    TFont font_;
    QString reportTitle_;
    std::vector<TQRBand*> bands_;
    TQRBuild previewBuild_;
    TQRBuild printBuild_;
    std::unique_ptr<TQRPageStore> store_;
    TQRPreviewWindow* preview_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

// The whole number nearest to x, a half going to the even neighbour.
double QRNearest(double x);

// Registers the report's components (TQuickRep, TQRBand and the printables)
// for the layouts; done while the program starts.
void RegisterReportClasses();
