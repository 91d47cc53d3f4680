#include "report/QuickRpt.h"

#include "forms/Forms.h"
#include "report/QRPreview.h"
#include "report/QRRichTextLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

double QRNearest(double x) { return std::nearbyint(x); }  // the default rounding: halves to even

void RegisterReportClasses() {
    RegisterClass<TQuickRep>();
    RegisterClass<TQRBand>();
    RegisterClass<TQRLabel>();
    RegisterClass<TQRImage>();
    RegisterClass<TQRShape>();
    RegisterClass<TQRDBRichText>();
}

namespace {
struct Registration {
    Registration() { RegisterReportClasses(); }
} registration;

// Layout values the report takes for the designer only.
bool IsDesignOnly(const QString& name) {
    static const QStringList names = {QStringLiteral("Left"),  QStringLiteral("Top"),  QStringLiteral("Width"),
                                      QStringLiteral("Height"), QStringLiteral("Units"), QStringLiteral("Zoom")};
    return names.contains(name);
}

// Size: {"Values": [..]}, exactly `count` numbers.
std::vector<double> ReadValues(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value,
                               int count) {
    const QJsonValue values = value.toObject().value(QStringLiteral("Values"));
    if (!values.isArray() || values.toArray().size() != count) reader.InvalidValue(c, name);
    std::vector<double> out;
    for (const QJsonValue& v : values.toArray()) {
        if (!v.isDouble()) reader.InvalidValue(c, name);
        out.push_back(v.toDouble());
    }
    return out;
}

void ReadFrame(TReader& reader, TComponent* c, const QString& name, const QJsonValue& value, TQRFrame& frame) {
    if (!value.isObject()) reader.InvalidValue(c, name);
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("Color")) frame.Color = ReadColor(reader, c, name, it.value());
        else if (key == QLatin1String("DrawTop")) frame.DrawTop = ReadBool(reader, c, name, it.value());
        else if (key == QLatin1String("DrawBottom")) frame.DrawBottom = ReadBool(reader, c, name, it.value());
        else if (key == QLatin1String("DrawLeft")) frame.DrawLeft = ReadBool(reader, c, name, it.value());
        else if (key == QLatin1String("DrawRight")) frame.DrawRight = ReadBool(reader, c, name, it.value());
        else if (key != QLatin1String("Width") && key != QLatin1String("Style")) reader.InvalidValue(c, name);
    }
}

constexpr double kHundredthsPerPixel = 2540.0 / 96.0;  // at 96 pixels per inch
}  // namespace

// ---- TQRPrintable --------------------------------------------------------------
TQRPrintable::TQRPrintable(TComponent* AOwner) : TComponent(AOwner) {}

TQRPrintable::~TQRPrintable() {
    if (band_) {
        auto& list = band_->printables_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TQRPrintable::SetParentComponent(TComponent* parent) {
    if (auto* band = dynamic_cast<TQRBand*>(parent)) {
        band_ = band;
        band->printables_.push_back(this);
    }
}

void TQRPrintable::SetSize(double height, double left, double top, double width) {
    height_ = height, left_ = left, top_ = top, width_ = width;
}

TQuickRep* TQRPrintable::Report() const { return band_ ? band_->Report() : nullptr; }

const TFont& TQRPrintable::Font() const {
    if (parentFont_ && Report()) return Report()->Font();
    return font_;
}

bool TQRPrintable::RightToLeft() const { return Report() && Report()->RightToLeft(); }

QRectF TQRPrintable::BoxAt(double x, double y) const {
    return QRectF(x * 10, y * 10, width_ * 10, height_ * 10);
}

namespace {
// The family whose Arabic letters stand in for those of a report font that
// has none (Arial, found through fontconfig as Liberation Sans): Nazli, of
// Debian's fonts-farsiweb, whose letters are about as wide as the report's
// boxes for its Arabic captions expect. Empty when the system lacks it; Qt
// then falls back per glyph as it would anyway.
QString ArabicFamily() {
    static const QString family = [] {
        const QString nazli = QStringLiteral("Nazli");
        return QFontDatabase::families(QFontDatabase::Arabic).contains(nazli) ? nazli : QString();
    }();
    return family;
}
}  // namespace

QFont TQRPrintable::PrintFont() const {
    const TFont& f = Font();
    QFont font = f.ToQFont();
    // The layout's pixels are at 96 per inch, and point sizes are whole: a
    // height of -11 pixels is 8 points and -5 pixels 4 points.
    const int points = fontSize_ > 0 ? fontSize_ : MulDiv(std::abs(f.Height()), 72, 96);
    font.setPixelSize(std::max(1, int(std::lround(points * 2540.0 / 72.0))));
    font.setHintingPreference(QFont::PreferNoHinting);
    // A family without Arabic letters takes them from the Arabic family. The
    // family named is first resolved to the one fontconfig gives for it, so
    // that the list starts with a family that exists.
    const QString arabic = ArabicFamily();
    if (arabic.isEmpty()) return font;
    static QHash<QString, QString> used;  // family named -> family to list first, empty when it has Arabic letters
    auto it = used.find(font.family());
    if (it == used.end()) {
        const QString real = QFontInfo(font).family();
        it = used.insert(font.family(),
                         QFontDatabase::writingSystems(real).contains(QFontDatabase::Arabic) ? QString() : real);
    }
    if (!it->isEmpty()) font.setFamilies({*it, arabic});
    return font;
}

void TQRPrintable::PrintFrame(TQRPageStore& store, const QRectF& box) {
    if (!frame_.Any()) return;
    const QColor color = ColorToQColor(frame_.Color);
    auto line = [&](QPointF a, QPointF b) {
        TQRDrawItem item;
        item.kind = TQRDrawItem::Frame;
        item.rect = QRectF(a, b);
        item.color = color;
        item.source = Name();
        store.Add(item);
    };
    if (frame_.DrawTop) line(box.topLeft(), box.topRight());
    if (frame_.DrawBottom) line(box.bottomLeft(), box.bottomRight());
    if (frame_.DrawLeft) line(box.topLeft(), box.bottomLeft());
    if (frame_.DrawRight) line(box.topRight(), box.bottomRight());
}

Qt::Alignment TQRPrintable::PrintAlignment() const {
    // Right to left, the alignment is mirrored: left-justified text stands at the right edge.
    return alignment_ == taCenter                            ? Qt::AlignHCenter
           : (alignment_ == taRightJustify) != RightToLeft() ? Qt::AlignRight
                                                             : Qt::AlignLeft;
}

void TQRPrintable::PrintText(TQRPageStore& store, const QRectF& box, const QString& text, bool wrap) {
    const QFont font = PrintFont();
    const bool rtl = RightToLeft();
    const Qt::Alignment align = PrintAlignment() | Qt::AlignAbsolute;
    QTextOption option(align);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor color = ColorToQColor(Font().Color());

    qreal y = 0;
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : all.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool full = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            // Only whole lines are printed; the box does not grow.
            if (y + line.height() > box.height() + 0.001) {
                full = true;
                break;
            }
            TQRDrawItem item;
            item.kind = TQRDrawItem::Text;
            item.rect = QRectF(box.left(), box.top() + y, box.width(), line.height());
            item.font = font;
            item.color = color;
            item.text = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            item.rightToLeft = rtl;
            item.alignment = align;
            item.source = Name();
            if (!item.text.isEmpty()) store.Add(item);
            y += line.height();
        }
        layout.endLayout();
        if (full) break;
    }
}

void TQRPrintable::Print(TQRPageStore& store, double x, double y) { PrintFrame(store, BoxAt(x, y)); }

void TQRPrintable::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Size")) {
        const auto v = ReadValues(reader, this, name, value, 4);
        SetSize(v[0], v[1], v[2], v[3]);
    } else if (name == QLatin1String("Color")) color_ = ReadColor(reader, this, name, value);
    else if (name == QLatin1String("Font")) font_.ReadLayout(reader, this, name, value);
    else if (name == QLatin1String("ParentFont")) parentFont_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("FontSize")) fontSize_ = ReadInt(reader, this, name, value);
    else if (name == QLatin1String("Frame")) ReadFrame(reader, this, name, value, frame_);
    else if (name == QLatin1String("Alignment")) alignment_ = ReadAlignment(reader, this, name, value);
    else if (name == QLatin1String("Transparent")) transparent_ = ReadBool(reader, this, name, value);
    else if (IsDesignOnly(name)) return;
    else TComponent::ReadProperty(reader, name, value);
}

// ---- TQRLabel ----------------------------------------------------------------------
TQRLabel::TQRLabel(TComponent* AOwner) : TQRPrintable(AOwner) {}

void TQRLabel::Print(TQRPageStore& store, double x, double y) {
    // A label prints the same on every page: what it printed once is moved
    // to where it is printed now, as long as nothing it depends on changed.
    const TQRFrame& frame = Frame();
    const QString key = QStringList{caption_, PrintFont().key(), Name(),
                                    QString::number(Color()), QString::number(Font().Color()),
                                    QString::number(Alignment()), QString::number(RightToLeft()),
                                    QString::number(autoSize_), QString::number(wordWrap_),
                                    QString::number(transparent_), QString::number(SizeWidth(), 'g', 17),
                                    QString::number(SizeHeight(), 'g', 17), QString::number(frame.Color),
                                    QString::number(frame.DrawTop + 2 * frame.DrawBottom + 4 * frame.DrawLeft +
                                                    8 * frame.DrawRight)}
                            .join(QLatin1Char('\n'));
    const QPointF at(x * 10, y * 10);
    if (key != printedKey_) {
        TQRPageStore once;
        once.NewPage();
        PrintLabel(once, x, y);
        printedKey_ = key;
        printedAt_ = at;
        printed_ = once.Page(0).items;
    }
    const QPointF by = at - printedAt_;
    for (TQRDrawItem item : printed_) {
        item.rect.translate(by);
        store.Add(std::move(item));
    }
}

void TQRLabel::PrintLabel(TQRPageStore& store, double x, double y) {
    QRectF box = BoxAt(x, y);
    if (autoSize_) {
        // The box fits the caption; under right-to-left its right edge stays.
        QTextLayout layout(caption_, PrintFont());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e9);
        const qreal width = line.naturalTextWidth();
        layout.endLayout();
        if (RightToLeft()) box.setLeft(box.right() - width);
        else box.setWidth(width);
        // and is as high as its line, whatever font gives its letters.
        box.setHeight(line.height());
    }
    if (!transparent_) {
        TQRDrawItem fill;
        fill.kind = TQRDrawItem::Fill;
        fill.rect = box;
        fill.color = ColorToQColor(Color());
        fill.source = Name();
        store.Add(fill);
    }
    // An auto-sized box is as wide as its caption; a little slack keeps the
    // measured width from breaking the line.
    PrintText(store, autoSize_ ? box.adjusted(-1, 0, 1, 0) : box, caption_, wordWrap_ && !autoSize_);
    PrintFrame(store, box);
}

void TQRLabel::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Caption")) caption_ = ReadString(reader, this, name, value);
    else if (name == QLatin1String("AutoSize")) autoSize_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("WordWrap")) wordWrap_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("AlignToBand")) alignToBand_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("AutoStretch")) autoStretch_ = ReadBool(reader, this, name, value);
    else TQRPrintable::ReadProperty(reader, name, value);
}

// ---- TQRImage ----------------------------------------------------------------------
TQRImage::TQRImage(TComponent* AOwner) : TQRPrintable(AOwner) {}

void TQRImage::Print(TQRPageStore& store, double x, double y) {
    const QRectF box = BoxAt(x, y);
    if (!picture_.Empty()) {
        TQRDrawItem item;
        item.kind = TQRDrawItem::Picture;
        item.image = picture_.Image();
        item.source = Name();
        if (stretch_) {
            item.rect = box;
        } else {
            const QSizeF size(picture_.Width() * kHundredthsPerPixel, picture_.Height() * kHundredthsPerPixel);
            QPointF at = box.topLeft();
            if (center_) at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
            item.rect = QRectF(at, size);
        }
        store.Add(item);
    }
    PrintFrame(store, box);
}

void TQRImage::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Picture")) picture_.LoadFromFile(ReadString(reader, this, name, value));
    else if (name == QLatin1String("Stretch")) stretch_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("Center")) center_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("AutoSize")) autoSize_ = ReadBool(reader, this, name, value);
    else TQRPrintable::ReadProperty(reader, name, value);
}

// ---- TQRShape ----------------------------------------------------------------------
TQRShape::TQRShape(TComponent* AOwner) : TQRPrintable(AOwner) {}

void TQRShape::Print(TQRPageStore& store, double x, double y) {
    const QRectF box = BoxAt(x, y);
    TQRDrawItem item;
    item.source = Name();
    if (shape_ == qrsRectangle) {
        if (brush_.Style == bsSolid) {
            item.kind = TQRDrawItem::Fill;
            item.rect = box;
            item.color = ColorToQColor(brush_.Color);
            store.Add(item);
        }
        item.rect = box;
    } else if (shape_ == qrsHorLine) {
        item.rect = QRectF(box.left(), box.center().y(), box.width(), 0);
    } else {
        item.rect = QRectF(box.center().x(), box.top(), 0, box.height());
    }
    if (pen_.Style != psClear) {
        item.kind = TQRDrawItem::Frame;
        item.color = ColorToQColor(pen_.Color);
        store.Add(item);
    }
}

void TQRShape::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Shape")) {
        shape_ = ReadEnum<TQRShapeType>(reader, this, name, value,
                                        {{"qrsRectangle", qrsRectangle}, {"qrsHorLine", qrsHorLine},
                                         {"qrsVertLine", qrsVertLine}});
    } else if (name == QLatin1String("Brush") || name == QLatin1String("Pen")) {
        if (!value.isObject()) reader.InvalidValue(this, name);
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == QLatin1String("Color")) {
                const TColor c = ReadColor(reader, this, name, it.value());
                if (name == QLatin1String("Brush")) brush_.Color = c;
                else pen_.Color = c;
            } else if (it.key() == QLatin1String("Width") && name == QLatin1String("Pen")) {
                pen_.Width = ReadInt(reader, this, name, it.value());
            } else if (it.key() == QLatin1String("Style")) {
                const QString s = ReadString(reader, this, name, it.value());
                if (name == QLatin1String("Brush")) brush_.Style = s == QLatin1String("bsClear") ? bsClear : bsSolid;
                else pen_.Style = s == QLatin1String("psClear") ? psClear : psSolid;
            } else {
                reader.InvalidValue(this, name);
            }
        }
    } else {
        TQRPrintable::ReadProperty(reader, name, value);
    }
}

// ---- TQRDBRichText ---------------------------------------------------------------------
TQRDBRichText::TQRDBRichText(TComponent* AOwner) : TQRPrintable(AOwner) { SetColor(clWindow); }
TQRDBRichText::~TQRDBRichText() { SetDataSet(nullptr); }

void TQRDBRichText::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) RemoveFreeNotification(dataSet_);
    dataSet_ = dataSet;
    if (dataSet_) FreeNotification(dataSet_);
}

TField* TQRDBRichText::Field() const {
    return dataSet_ && dataSet_->Active() && !dataField_.isEmpty() ? dataSet_->FindField(dataField_) : nullptr;
}

void TQRDBRichText::Print(TQRPageStore& store, double x, double y) {
    const QRectF box = BoxAt(x, y);
    TQRDrawItem fill;
    fill.kind = TQRDrawItem::Fill;
    fill.rect = box;
    fill.color = ColorToQColor(Color());
    fill.source = Name();
    store.Add(fill);
    // The column's text of the current record; nothing while there is no column.
    if (TField* field = Field(); field && !dataSet_->IsEmpty()) {
        // Plain text is laid out as rich text in the box's format: the same
        // lines, the same line height.
        const QString text = field->AsString();
        const TQRRichTextBox richBox{box, PrintFont(), ColorToQColor(Font().Color()), RightToLeft(),
                                     PrintAlignment(), Name()};
        const auto rich = ReadRtf(text);
        for (TQRDrawItem& item : LayOutRichText(rich ? *rich : PlainToRichText(text), richBox))
            store.Add(std::move(item));
    }
    PrintFrame(store, box);
}

void TQRDBRichText::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("DataSet"))
        reader.ReadReference(this, value, [this](TComponent* c) { SetDataSet(dynamic_cast<TDataSet*>(c)); });
    else if (name == QLatin1String("DataField")) dataField_ = ReadString(reader, this, name, value);
    else if (name == QLatin1String("AutoStretch")) autoStretch_ = ReadBool(reader, this, name, value);
    else TQRPrintable::ReadProperty(reader, name, value);
}

void TQRDBRichText::Notification(TComponent* AComponent, TOperation Operation) {
    TQRPrintable::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

// ---- TQRBand -----------------------------------------------------------------------------
TQRBand::TQRBand(TComponent* AOwner) : TComponent(AOwner) {}

TQRBand::~TQRBand() {
    for (TQRPrintable* p : printables_) p->band_ = nullptr;
    if (report_) {
        auto& list = report_->bands_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TQRBand::SetParentComponent(TComponent* parent) {
    if (auto* report = dynamic_cast<TQuickRep*>(parent)) {
        report_ = report;
        report->bands_.push_back(this);
    }
}

void TQRBand::Print(TQRPageStore& store, double x, double y) {
    const QRectF rect(x * 10, y * 10, width_ * 10, height_ * 10);
    TQRDrawItem fill;
    fill.kind = TQRDrawItem::Fill;
    fill.rect = rect;
    fill.color = ColorToQColor(color_);
    fill.source = Name();
    store.Add(fill);
    for (TQRPrintable* p : printables_) p->Print(store, x + p->SizeLeft(), y + p->SizeTop());
}

void TQRBand::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Size")) {
        const auto v = ReadValues(reader, this, name, value, 2);
        SetSize(v[0], v[1]);
    } else if (name == QLatin1String("BandType")) {
        static const QStringList types = {
            QStringLiteral("rbTitle"),       QStringLiteral("rbPageHeader"),  QStringLiteral("rbDetail"),
            QStringLiteral("rbPageFooter"),  QStringLiteral("rbSummary"),     QStringLiteral("rbColumnHeader"),
            QStringLiteral("rbGroupHeader"), QStringLiteral("rbGroupFooter"), QStringLiteral("rbSubDetail"),
            QStringLiteral("rbChild"),       QStringLiteral("rbOverlay")};
        const int i = int(types.indexOf(ReadString(reader, this, name, value)));
        if (i < 0) reader.InvalidValue(this, name);
        bandType_ = TQRBandType(i);
    } else if (name == QLatin1String("Color")) color_ = ReadColor(reader, this, name, value);
    else if (name == QLatin1String("Frame")) ReadFrame(reader, this, name, value, frame_);
    else if (name == QLatin1String("AlignToBottom") || name == QLatin1String("ForceNewColumn") ||
             name == QLatin1String("ForceNewPage")) {
        if (ReadBool(reader, this, name, value)) reader.InvalidValue(this, name);  // not supported
    } else if (IsDesignOnly(name)) return;
    else TComponent::ReadProperty(reader, name, value);
}

// ---- TQuickRep ---------------------------------------------------------------------------
TQuickRep::TQuickRep(TComponent* AOwner) : TComponent(AOwner) {
    font_.SetName(QStringLiteral("Arial"));
    font_.SetHeight(-13);
}

TQuickRep::~TQuickRep() {
    // The preview window goes with the report, and so with the application.
    if (preview_) {
        preview_->Detach();
        delete preview_;
        preview_ = nullptr;
    }
    for (TQRBand* b : bands_) b->report_ = nullptr;
    SetDataSet(nullptr);
}

void TQuickRep::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) RemoveFreeNotification(dataSet_);
    dataSet_ = dataSet;
    if (dataSet_) FreeNotification(dataSet_);
}

void TQuickRep::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

bool TQuickRep::RightToLeft() const {
    const auto* control = dynamic_cast<const TControl*>(Owner());
    return control && control->UseRightToLeftReading();
}

void TQuickRep::Prepare(TQRPageStore& store, TQRBuild& build) {
    build.busy = true;
    build.cancelled = false;
    // Ready again however the building ends.
    struct Ready {
        TQRBuild& build;
        TQRPageStore& store;
        ~Ready() {
            build.busy = false;
            store.SetFinished(true);
        }
    } ready{build, store};

    const double length = page_.Portrait ? page_.Length : page_.Width;
    const double width = page_.Portrait ? page_.Width : page_.Length;
    store.SetPaperSize(QSizeF(width * 10, length * 10));

    TQRBand* header = nullptr;
    TQRBand* detail = nullptr;
    for (TQRBand* b : bands_) {
        if (b->BandType() == rbPageHeader && !header) header = b;
        if (b->BandType() == rbDetail && !detail) detail = b;
    }

    int pageCount = 0;
    bool pageBegun = false;
    double position = 0;
    auto printBand = [&](TQRBand* band) {
        band->Print(store, page_.LeftMargin, position);
        position += QRNearest(band->SizeHeight());
    };
    auto newPage = [&]() {
        ++pageCount;
        pageBegun = true;
        store.NewPage();
        position = QRNearest(page_.TopMargin);
        if (header && (pageCount > 1 || (options_ & FirstPageHeader))) printBand(header);
    };
    auto printDetail = [&]() {
        if (!detail) return;
        const double spaceLeft = pageBegun ? QRNearest(length - page_.BottomMargin - position) : 0;
        const double height = QRNearest(detail->SizeHeight());
        if (!pageBegun || (spaceLeft < height && height <= length - page_.TopMargin - page_.BottomMargin))
            newPage();
        printBand(detail);
    };

    if (!dataSet_ || !dataSet_->Active()) {
        if (printIfEmpty_) printDetail();
        return;
    }
    dataSet_->First();
    if (dataSet_->Eof()) {
        if (printIfEmpty_) printDetail();
        return;
    }
    const int count = std::max(1, dataSet_->RecordCount());
    int printed = 0;
    for (;;) {
        // Any handler may run here: it may cancel, move, close or reopen the
        // data set, or free the report's data set. Nothing read before this
        // point is used after it; the printables look their columns up again.
        Application->ProcessMessages();
        if (Application->Terminated()) build.cancelled = true;
        if (build.cancelled || !dataSet_) break;
        // A data set closed by a handler prints no entry; the move then fails
        // with the data layer's message, which ends the building.
        if (dataSet_->Active()) printDetail();
        dataSet_->Next();
        ++printed;
        store.SetProgress(std::min(100, printed * 100 / count));
        if (dataSet_->Eof()) break;
    }
}

void TQuickRep::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("DataSet")) {
        reader.ReadReference(this, value, [this](TComponent* c) { SetDataSet(dynamic_cast<TDataSet*>(c)); });
    } else if (name == QLatin1String("Page")) {
        if (!value.isObject()) reader.InvalidValue(this, name);
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (key == QLatin1String("Values")) {
                const auto v = ReadValues(reader, this, name, o, 7);
                page_.BottomMargin = v[0], page_.Length = v[1], page_.TopMargin = v[2], page_.Width = v[3];
                page_.LeftMargin = v[4], page_.RightMargin = v[5], page_.ColumnSpace = v[6];
            } else if (key == QLatin1String("Columns")) {
                page_.Columns = ReadInt(reader, this, name, it.value());
            } else if (key == QLatin1String("Orientation")) {
                const QString s = ReadString(reader, this, name, it.value());
                if (s != QLatin1String("poPortrait") && s != QLatin1String("poLandscape")) reader.InvalidValue(this, name);
                page_.Portrait = s == QLatin1String("poPortrait");
            } else if (key == QLatin1String("PaperSize")) {
                page_.PaperSize = ReadString(reader, this, name, it.value());
            } else {
                reader.InvalidValue(this, name);
            }
        }
    } else if (name == QLatin1String("Options")) {
        unsigned options = 0;
        for (const QString& s : ReadStrings(reader, this, name, value)) {
            if (s == QLatin1String("FirstPageHeader")) options |= FirstPageHeader;
            else if (s == QLatin1String("LastPageFooter")) options |= LastPageFooter;
            else if (s == QLatin1String("Compression")) options |= Compression;
            else reader.InvalidValue(this, name);
        }
        options_ = options;
    } else if (name == QLatin1String("PrintIfEmpty")) printIfEmpty_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("Font")) font_.ReadLayout(reader, this, name, value);
    else if (name == QLatin1String("ReportTitle")) reportTitle_ = ReadString(reader, this, name, value);
    else if (name == QLatin1String("Frame")) {
        TQRFrame frame;
        ReadFrame(reader, this, name, value, frame);
    } else if (name == QLatin1String("PrinterSettings")) {
        // One copy, the automatic tray, all pages: what Printer() sets up.
        if (!value.isObject()) reader.InvalidValue(this, name);
    } else if (IsDesignOnly(name)) return;
    else TComponent::ReadProperty(reader, name, value);
}
