#include "forms/StdCtrls.h"

#include "forms/ControlWidget.h"
#include "forms/FramePacer.h"
#include "forms/Forms.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <optional>
#include <vector>

// ---- Labels ---------------------------------------------------------------------------------
TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    AdjustBounds();
}

void TCustomLabel::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
    if (value == wordWrap_) return;
    wordWrap_ = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::AdjustBounds() {
    if (Reading() || !autoSize_) return;
    const QFontMetrics m(Font().ToQFont());
    const int lineHeight = TextMetricsOf(Font().ToQFont()).Height();
    QString text = GetLabelText();
    // An empty label keeps the size of a blank, so that it can still be seen and clicked.
    if (text.isEmpty()) text = QStringLiteral(" ");
    int w = 0, h = 0;
    if (wordWrap_) {
        const QRect r = m.boundingRect(QRect(0, 0, qMax(1, Width()), 1 << 20),
                                       int(Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs), text);
        w = Width();
        h = qMax(1, r.height() / qMax(1, m.lineSpacing())) * lineHeight;
    } else {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) w = qMax(w, m.horizontalAdvance(QString(line).remove(QLatin1Char('\r'))));
        h = int(lines.size()) * lineHeight;
    }
    TAlignment a = alignment_;
    if (UseRightToLeftAlignment()) {
        if (a == taLeftJustify) a = taRightJustify;
        else if (a == taRightJustify) a = taLeftJustify;
    }
    int x = Left();
    // The edge that the alignment names stays where it is.
    if (a == taRightJustify) x += Width() - w;
    SetBounds(x, Top(), w, h);
}

void TCustomLabel::DrawLabelText(TCanvas& Canvas, const TRect& r, const QString& text) {
    QPainter* p = Canvas.Painter();
    if (!p) return;
    int flags = int(VisualAlignment(alignment_, UseRightToLeftAlignment())) | Qt::TextExpandTabs;
    if (wordWrap_) flags |= Qt::TextWordWrap;
    switch (layout_) {
    case tlCenter: flags |= Qt::AlignVCenter; break;
    case tlBottom: flags |= Qt::AlignBottom; break;
    default: flags |= Qt::AlignTop; break;
    }
    p->save();
    const QFont font = Canvas.Font.ToQFont();
    p->setFont(font);
    p->setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
    // Lines stand at the layouts' text height, each baseline its ascent below the line's top.
    const TTextMetrics tm = TextMetricsOf(font);
    const QFontMetrics qm(font);
    TRect box = r;
    if (layout_ == tlTop) box.Top += tm.Ascent - qm.ascent();
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    if (!Enabled()) {
        // The disabled look: embossed in the button highlight and shadow colours.
        p->setPen(ColorToQColor(clBtnHighlight));
        p->drawText(box.ToQRect().translated(1, 1), flags, shown);
        p->setPen(ColorToQColor(clBtnShadow));
    } else {
        p->setPen(ColorToQColor(Canvas.Font.Color()));
    }
    p->drawText(box.ToQRect(), flags, shown);
    p->restore();
}

void TCustomLabel::Paint(TCanvas& Canvas) {
    const TRect r = ClientRect();
    if (!transparent_) {
        Canvas.Brush.Color = Color();
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(r);
    }
    Canvas.Brush.Style = bsClear;
    DrawLabelText(Canvas, r, GetLabelText());
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::TextChanged() { AdjustBounds(); }
void TCustomLabel::FontChanged() { AdjustBounds(); }
void TCustomLabel::BiDiModeChanged() { Invalidate(); }

void TCustomLabel::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("AutoSize")) SetAutoSize(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Transparent")) SetTransparent(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("WordWrap")) SetWordWrap(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("ShowAccelChar")) ReadBool(reader, this, name, value);
    else if (name == QLatin1String("Alignment")) SetAlignment(ReadAlignment(reader, this, name, value));
    else if (name == QLatin1String("Layout")) {
        SetLayout(ReadEnum<TTextLayout>(reader, this, name, value,
                                        {{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}}));
    } else TGraphicControl::ReadProperty(reader, name, value);
}

// ---- Edit widgets ----------------------------------------------------------------------------
namespace {
// Whether a key would change the text of an edit box.
bool ChangesText(const QKeyEvent* e, bool multiLine) {
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
        e->matches(QKeySequence::Redo) || e->matches(QKeySequence::Delete) ||
        e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteStartOfWord) ||
        e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine) ||
        e->matches(QKeySequence::Backspace))
        return true;
    switch (e->key()) {
    case Qt::Key_Backspace: case Qt::Key_Delete: return true;
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: return multiLine;
    default: break;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

// Routes the standard context menu's editing commands through CanModify.
template <class W>
void GuardMenu(QMenu* menu, W* widget, TCustomEdit* edit) {
    for (QAction* a : menu->actions()) {
        const QString n = a->objectName();
        std::function<void()> op;
        if (n == QLatin1String("edit-cut")) op = [widget]() { widget->cut(); };
        else if (n == QLatin1String("edit-paste")) op = [widget]() { widget->paste(); };
        else if (n == QLatin1String("edit-undo")) op = [widget]() { widget->undo(); };
        else if (n == QLatin1String("edit-redo")) op = [widget]() { widget->redo(); };
        else if (n == QLatin1String("edit-delete")) {
            if constexpr (std::is_same_v<W, QLineEdit>) op = [widget]() { widget->del(); };
            else op = [widget]() { widget->textCursor().removeSelectedText(); };
        }
        if (!op) continue;
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QObject::connect(a, &QAction::triggered, widget, [edit, op]() {
            bool ok = false;
            SafeCall(edit, [&]() { ok = edit->CanModify(); });
            if (ok) op();
        });
    }
}

class TLineEditWidget : public QLineEdit {
public:
    TLineEditWidget(TCustomEdit* edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {}
    void Detach() { edit_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (edit_ && ChangesText(e, false)) {
            bool ok = false;
            SafeCall(edit_, [&]() { ok = edit_->CanModify(); });
            if (!ok) {
                e->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* menu = createStandardContextMenu();
        if (edit_) GuardMenu<QLineEdit>(menu, this, edit_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }

private:
    TCustomEdit* edit_;
};

// The text box lays out a paragraph whole, but only the paragraphs in view.
// A paragraph far longer than a box can show (a value with no line break, of
// any length) is held in pieces, each a paragraph of the document, so that
// showing it, scrolling through it and editing it cost what is in view. The
// breaks between the pieces are the widget's, not the text's: their
// positions are kept, moved along with every change, and left out of Value().
class TMemoWidget : public QPlainTextEdit {
public:
    // Paragraphs longer than kLongParagraph are cut into pieces of about kPiece.
    static constexpr qsizetype kLongParagraph = 8000;
    static constexpr qsizetype kPiece = 2000;

    TMemoWidget(TCustomMemo* memo, QWidget* parent)
        : QPlainTextEdit(parent), memo_(memo), pacer_([this]() { Flush(); }) {
        // A wrapped box never scrolls sideways. The document's width can stay
        // wider than the box when the text was laid out before the box had
        // its size (a hidden window), and the box would then scroll to a
        // cursor at the far end of a right-to-left line and cut every line.
        QScrollBar* bar = horizontalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
            if (memo_ && memo_->WordWrap() && max > 0) bar->setRange(0, 0);
        });
        connect(document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
            if (loading_) return;  // Load sets the value and the breaks itself
            value_.reset();
            // A break inside the removed span is gone; those after it move.
            std::vector<int> kept;
            kept.reserve(breaks_.size());
            for (int p : breaks_) {
                if (p >= at && p < at + removed) continue;
                kept.push_back(p >= at + removed ? p + added - removed : p);
            }
            breaks_.swap(kept);
        });
    }
    void Detach() { memo_ = nullptr; }

    // The text, with LF line breaks. A box that follows a data set through a
    // fast walk is given a new text for every entry it passes, far more often
    // than a screen can show them; laying each one out would cost as much as
    // the walk's own work. So a text set within one frame of the last one
    // put in waits, and only the newest is laid out: at the frame's end, at
    // a paint once the frame is over, or as soon as anything acts on the box
    // (a key, the mouse, focus, TextEdit()). Value() gives the newest at once.
    void SetValue(const QString& text) {
        pending_ = text;
        if (pacer_.Change()) Flush();
    }
    // Puts a waiting text into the document.
    void Flush() {
        if (!pending_) return;
        const QString text = std::move(*pending_);
        pending_.reset();
        Load(text);
        pacer_.Shown();
    }
    QString Value() const {
        if (pending_) return *pending_;
        if (value_) return *value_;
        QString plain = toPlainText();
        if (breaks_.empty()) return plain;
        QString text;
        text.reserve(plain.size());
        qsizetype from = 0;
        for (int p : breaks_) {
            text += QStringView(plain).mid(from, p - from);
            from = p + 1;
        }
        text += QStringView(plain).mid(from);
        return text;
    }
    // Positions in the text and in the document (after Flush).
    int ToValue(int position) const {
        return position - int(std::lower_bound(breaks_.begin(), breaks_.end(), position) - breaks_.begin());
    }
    int ToDocument(int position) const {
        int at = position;
        for (std::size_t i = 0; i < breaks_.size() && breaks_[i] - int(i) < position; ++i) ++at;
        return at;
    }

protected:
    // Whatever acts on the box or its viewport (keys, the mouse, focus, a
    // resize) finds the newest text in place. A paint within the frame shows
    // the text put in last, as a screen shows a frame until the next; a text
    // laid out for each paint would bring the next paint, and so on.
    bool event(QEvent* e) override {
        BeforeEvent(e->type());
        return QPlainTextEdit::event(e);
    }
    bool viewportEvent(QEvent* e) override {
        BeforeEvent(e->type());
        return QPlainTextEdit::viewportEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Backspace and Delete at a piece break work on the character beyond it.
        if (!breaks_.empty() && !textCursor().hasSelection() && e->modifiers() == Qt::NoModifier &&
            (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
            const int at = textCursor().position() + (e->key() == Qt::Key_Backspace ? -1 : 0);
            if (std::binary_search(breaks_.begin(), breaks_.end(), at)) {
                QTextCursor c = textCursor();
                c.setPosition(e->key() == Qt::Key_Backspace ? at : at + 1);
                setTextCursor(c);
            }
        }
        if (memo_) {
            const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
            if ((isReturn && !memo_->WantReturns()) || (e->key() == Qt::Key_Tab && !memo_->WantTabs())) {
                e->ignore();
                return;
            }
            if (ChangesText(e, true)) {
                bool ok = false;
                SafeCall(memo_, [&]() { ok = memo_->CanModify(); });
                if (!ok) {
                    e->accept();
                    return;
                }
                const bool adds = !e->text().isEmpty() && (e->text().at(0).isPrint() || isReturn);
                if (adds && memo_->MaxLength() > 0 && !textCursor().hasSelection() &&
                    toPlainText().size() >= memo_->MaxLength()) {
                    e->accept();
                    return;
                }
            }
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (memo_) {
            bool ok = false;
            SafeCall(memo_, [&]() { ok = memo_->CanModify(); });
            if (!ok) return;
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* menu = createStandardContextMenu(e->pos());
        if (memo_) GuardMenu<QPlainTextEdit>(menu, this, memo_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }

private:
    void BeforeEvent(QEvent::Type type) {
        if (!pending_) return;
        switch (type) {
        // Events that neither show the box nor act on its text.
        case QEvent::Timer: case QEvent::MetaCall: case QEvent::DeferredDelete: case QEvent::ChildAdded:
        case QEvent::ChildPolished: case QEvent::ChildRemoved: case QEvent::DynamicPropertyChange:
        case QEvent::Destroy: case QEvent::Hide: case QEvent::HideToParent:
            return;
        case QEvent::Paint: case QEvent::UpdateRequest: case QEvent::UpdateLater:
            if (!pacer_.WithinFrame()) Flush();
            return;
        default:
            Flush();
        }
    }
    // Lays a text out in the document, the cursor and the view at its start.
    void Load(const QString& text) {
        std::vector<int> breaks;
        QString shown;
        if (text.size() > kLongParagraph) {
            shown.reserve(text.size() + text.size() / kPiece + 1);
            for (qsizetype from = 0;;) {
                qsizetype end = text.indexOf(QLatin1Char('\n'), from);
                const bool last = end < 0;
                if (last) end = text.size();
                qsizetype at = from;
                while (end - at > kLongParagraph) {
                    const qsizetype cut = PieceEnd(text, at);
                    shown += QStringView(text).mid(at, cut - at);
                    breaks.push_back(int(shown.size()));
                    shown += QLatin1Char('\n');
                    at = cut;
                }
                shown += QStringView(text).mid(at, end - at);
                if (last) break;
                shown += QLatin1Char('\n');
                from = end + 1;
            }
        }
        // Set through the document rather than setPlainText, which selects
        // the whole text to give it the insertion format: that lays the last
        // paragraph out, the format change lays it out again and the cursor
        // shapes the first one once more. Here the text is laid out once,
        // when the edit ends (the scroll range needs its lines), and the
        // first paragraph keeps its shaped text for the cursor and the paint.
        // The document's setPlainText clears the undo history.
        // The value and the breaks are in place before the document changes:
        // whoever hears of the change reads the text set, not the pieces.
        // Putting a waiting text in is no edit of it.
        breaks_ = std::move(breaks);
        value_ = text;  // what Value() gives until the text is edited
        QTextDocument* doc = document();
        loading_ = true;
        {
            QTextCursor edit(doc);
            edit.beginEditBlock();
            doc->setPlainText(breaks_.empty() ? text : shown);
            doc->firstBlock().layout()->setCacheEnabled(true);
            edit.endEditBlock();
        }
        loading_ = false;
        doc->setModified(false);
        setTextCursor(QTextCursor(doc));  // at the start, the view at the top
    }

    // Where a piece starting at `at` ends: after the last blank of its last
    // part, else where it reaches kPiece, never inside a pair or before a mark.
    static qsizetype PieceEnd(const QString& text, qsizetype at) {
        qsizetype cut = at + kPiece;
        for (qsizetype i = cut; i > cut - kPiece / 8; --i)
            if (text.at(i - 1).isSpace()) return i;
        while (cut > at + 1 && (text.at(cut).isLowSurrogate() || text.at(cut).isMark())) --cut;
        return cut;
    }

    TCustomMemo* memo_;
    std::vector<int> breaks_;  // document positions of the piece breaks, ascending
    std::optional<QString> value_;
    std::optional<QString> pending_;  // set, not yet in the document
    bool loading_ = false;            // Load is putting a text into the document
    TFramePacer pacer_;
};

// A text without line breaks (a long one above all) is passed on as it is, uncopied.
QString toCrLf(QString text) {
    if (!text.contains(QLatin1Char('\n'))) return text;
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}
QString fromCrLf(QString text) {
    if (!text.contains(QLatin1Char('\r'))) return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
}  // namespace

// ---- TCustomEdit ---------------------------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    SetTabStop(true);
}

QString TCustomEdit::GetText() const { return text_; }

void TCustomEdit::SetTextValue(const QString& text) {
    text_ = text;
    if (HandleAllocated()) {
        settingText_ = true;
        SetWidgetText(text);
        settingText_ = false;
        // The widget may have changed the text (line breaks, length): keep what it holds.
        text_ = WidgetText();
    }
    modified_ = false;
    TextChanged();
    Change();
}

void TCustomEdit::TextEdited() {
    // While the text is being set, SetTextValue reads the widget once it is done.
    if (settingText_) return;
    const QString now = WidgetText();
    if (now == text_) return;
    text_ = now;
    modified_ = true;
    TextChanged();
    SafeCall(this, [&]() { Change(); });
}

void TCustomEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    if (HandleAllocated()) ApplyEditState();
}

void TCustomEdit::SetMaxLength(int value) {
    maxLength_ = value;
    if (HandleAllocated()) ApplyEditState();
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
    borderStyle_ = value;
    if (HandleAllocated()) ApplyEditState();
}

void TCustomEdit::SetAlignment(TAlignment value) {
    alignment_ = value;
    if (HandleAllocated()) ApplyEditState();
}

int TCustomEdit::SelStart() const {
    int s = 0, l = 0;
    GetSelection(s, l);
    return s;
}

void TCustomEdit::SetSelStart(int pos) { SetSelection(pos, 0); }

int TCustomEdit::SelLength() const {
    int s = 0, l = 0;
    GetSelection(s, l);
    return l;
}

void TCustomEdit::SetSelLength(int length) { SetSelection(SelStart(), length); }

QString TCustomEdit::SelText() const {
    int s = 0, l = 0;
    GetSelection(s, l);
    return text_.mid(s, l);
}

void TCustomEdit::SelectAll() { SetSelection(0, int(text_.size())); }

bool TCustomEdit::CanModify() { return !readOnly_; }

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::InitWidget() {
    TWinControl::InitWidget();
    settingText_ = true;
    SetWidgetText(text_);
    settingText_ = false;
    ApplyEditState();
}

void TCustomEdit::DoEnter() {
    if (autoSelect_ && HandleAllocated() && dynamic_cast<TEdit*>(this)) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::BiDiModeChanged() {
    TWinControl::BiDiModeChanged();
    if (HandleAllocated()) ApplyEditState();
}

void TCustomEdit::ColorChanged() { TWinControl::ColorChanged(); }
void TCustomEdit::FontChanged() { TWinControl::FontChanged(); }

QString TCustomEdit::WidgetText() const { return text_; }
void TCustomEdit::SetWidgetText(const QString&) {}
void TCustomEdit::ApplyEditState() {}
void TCustomEdit::GetSelection(int& start, int& length) const {
    start = 0;
    length = 0;
}
void TCustomEdit::SetSelection(int, int) {}

void TCustomEdit::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("ReadOnly")) SetReadOnly(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("MaxLength")) SetMaxLength(ReadInt(reader, this, name, value));
    else if (name == QLatin1String("AutoSelect")) SetAutoSelect(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("AutoSize") || name == QLatin1String("HideSelection") ||
             name == QLatin1String("OEMConvert"))
        ReadBool(reader, this, name, value);
    else if (name == QLatin1String("CharCase")) ReadString(reader, this, name, value);
    else if (name == QLatin1String("BorderStyle")) {
        const QString v = ReadString(reader, this, name, value);
        if (v == QLatin1String("bsNone")) SetBorderStyle(bsNone);
        else if (v == QLatin1String("bsSingle")) SetBorderStyle(bsSingle);
        else reader.InvalidValue(this, name);
    } else if (name == QLatin1String("Alignment")) {
        const QString v = ReadString(reader, this, name, value);
        if (v == QLatin1String("taLeftJustify")) SetAlignment(taLeftJustify);
        else if (v == QLatin1String("taRightJustify")) SetAlignment(taRightJustify);
        else if (v == QLatin1String("taCenter")) SetAlignment(taCenter);
        else reader.InvalidValue(this, name);
    } else TWinControl::ReadProperty(reader, name, value);
}

void TCustomEdit::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnChange")) OnChange = reader.Method<TNotifyEvent>(handler);
    else TWinControl::ReadEvent(reader, event, handler);
}

// ---- TEdit ------------------------------------------------------------------------------------
TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

QLineEdit* TEdit::LineEdit() const {
    return HandleAllocated() ? static_cast<QLineEdit*>(const_cast<TEdit*>(this)->Handle()) : nullptr;
}

QWidget* TEdit::CreateWidget(QWidget* parent) {
    auto* w = new TLineEditWidget(this, parent);
    w->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(w, &QLineEdit::textChanged, w, [this, w](const QString& text) {
        // A line of text holds no NUL (nor can a statement built from it):
        // pasted or set, the NULs are dropped and the cursor keeps its place.
        if (text.contains(QChar(0))) {
            const int cursor = w->cursorPosition();
            const int before = int(text.left(cursor).count(QChar(0)));
            w->setText(QString(text).remove(QChar(0)));  // changes the text again, without NUL
            w->setCursorPosition(cursor - before);
            return;
        }
        TextEdited();
    });
    return w;
}

bool TEdit::WantsKey(const QKeyEvent& e) const {
    switch (e.key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: return true;
    default: return false;
    }
}

QString TEdit::WidgetText() const { return LineEdit() ? LineEdit()->text() : text_; }

void TEdit::SetWidgetText(const QString& text) {
    if (QLineEdit* e = LineEdit()) e->setText(text);
}

void TEdit::ApplyEditState() {
    QLineEdit* e = LineEdit();
    if (!e) return;
    e->setReadOnly(ReadOnly());
    e->setMaxLength(MaxLength() > 0 ? MaxLength() : 32767);
    e->setFrame(BorderStyle() != bsNone);
    e->setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
    e->setAlignment(VisualAlignment(Alignment(), UseRightToLeftAlignment()) | Qt::AlignVCenter);
    if (BorderStyle() == bsNone) e->setTextMargins(0, 0, 0, 0);
}

void TEdit::GetSelection(int& start, int& length) const {
    QLineEdit* e = LineEdit();
    if (!e) {
        start = length = 0;
        return;
    }
    if (e->hasSelectedText()) {
        start = e->selectionStart();
        length = int(e->selectedText().size());
    } else {
        start = e->cursorPosition();
        length = 0;
    }
}

void TEdit::SetSelection(int start, int length) {
    if (QLineEdit* e = LineEdit()) e->setSelection(start, length);
}

// ---- TCustomMemo ----------------------------------------------------------------------------------
TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetBounds(0, 0, 185, 89);
    lines_.OnChange = [this]() { LinesChanged(); };
}

TCustomMemo::~TCustomMemo() {
    lines_.OnChange = nullptr;
    if (HandleAllocated())
        if (auto* w = dynamic_cast<TMemoWidget*>(Handle())) w->Detach();
}

namespace {
TMemoWidget* MemoWidget(const TCustomMemo* memo) {
    return memo->HandleAllocated() ? static_cast<TMemoWidget*>(const_cast<TCustomMemo*>(memo)->Handle()) : nullptr;
}
}  // namespace

// The widget, with the newest text in its document.
QPlainTextEdit* TCustomMemo::TextEdit() const {
    TMemoWidget* w = MemoWidget(this);
    if (w) w->Flush();
    return w;
}

TStrings& TCustomMemo::Lines() {
    if (linesStale_) {
        syncingLines_ = true;
        lines_.SetText(text_);
        syncingLines_ = false;
        linesStale_ = false;
    }
    return lines_;
}

void TCustomMemo::LinesChanged() {
    if (syncingLines_) return;
    // Each line is followed by CR LF in the list's text; the memo's text has
    // none after its last line.
    QString t = lines_.Text();
    if (t.endsWith(QLatin1String("\r\n"))) t.chop(2);
    SetText(t);
    linesStale_ = false;
}

void TCustomMemo::SetWordWrap(bool value) {
    wordWrap_ = value;
    if (HandleAllocated()) ApplyEditState();
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    if (HandleAllocated()) ApplyEditState();
}

bool TCustomMemo::WantsKey(const QKeyEvent& e) const {
    switch (e.key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Escape: return true;
    case Qt::Key_Return: case Qt::Key_Enter: return wantReturns_;
    case Qt::Key_Tab: case Qt::Key_Backtab: return wantTabs_ && !(e.modifiers() & Qt::ControlModifier);
    default: return false;
    }
}

QWidget* TCustomMemo::CreateWidget(QWidget* parent) {
    auto* w = new TMemoWidget(this, parent);
    w->setFocusPolicy(Qt::StrongFocus);
    w->setTabChangesFocus(false);
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this]() {
        linesStale_ = true;
        TextEdited();
    });
    return w;
}

QString TCustomMemo::WidgetText() const {
    TMemoWidget* e = MemoWidget(this);
    return e ? toCrLf(e->Value()) : text_;
}

void TCustomMemo::SetWidgetText(const QString& text) {
    linesStale_ = true;
    if (TMemoWidget* e = MemoWidget(this)) e->SetValue(fromCrLf(text));
}

void TCustomMemo::ApplyEditState() {
    QPlainTextEdit* e = TextEdit();
    if (!e) return;
    e->setReadOnly(ReadOnly());
    e->setFrameShape(BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    e->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    const bool horz = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    e->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(horz && !wordWrap_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (wordWrap_) e->horizontalScrollBar()->setRange(0, 0);
    // The scroll bar stands at the left in the right-to-left setting; the
    // text reads and aligns by the reading order.
    e->setLayoutDirection(UseRightToLeftScrollBar() ? Qt::RightToLeft : Qt::LeftToRight);
    QTextOption opt = e->document()->defaultTextOption();
    opt.setTextDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
    opt.setAlignment(VisualAlignment(Alignment(), UseRightToLeftAlignment()));
    opt.setWrapMode(wordWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    e->document()->setDefaultTextOption(opt);
    e->document()->setDocumentMargin(BorderStyle() == bsNone ? 1 : 4);
}

void TCustomMemo::GetSelection(int& start, int& length) const {
    QPlainTextEdit* e = TextEdit();
    if (!e) {
        start = length = 0;
        return;
    }
    const QTextCursor c = e->textCursor();
    // Positions count CR LF as two characters, as Text() does.
    auto* w = static_cast<TMemoWidget*>(e);
    const QString plain = w->Value();
    auto toText = [&](int pos) {
        pos = w->ToValue(pos);
        return pos + int(QStringView(plain).left(pos).count(QLatin1Char('\n')));
    };
    start = toText(c.selectionStart());
    length = toText(c.selectionEnd()) - start;
}

void TCustomMemo::SetSelection(int start, int length) {
    QPlainTextEdit* e = TextEdit();
    if (!e) return;
    auto toPlain = [&](int pos) {
        const QString t = text_.left(pos);
        return static_cast<TMemoWidget*>(e)->ToDocument(pos - int(t.count(QLatin1String("\r\n"))));
    };
    QTextCursor c = e->textCursor();
    const int max = int(e->toPlainText().size());
    c.setPosition(qBound(0, toPlain(start), max));
    c.setPosition(qBound(0, toPlain(start + length), max), QTextCursor::KeepAnchor);
    e->setTextCursor(c);
}

void TCustomMemo::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Lines")) {
        const QStringList lines = ReadStrings(reader, this, name, value);
        SetText(lines.join(QLatin1String("\r\n")));
    } else if (name == QLatin1String("WordWrap")) SetWordWrap(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("WantReturns")) SetWantReturns(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("WantTabs")) SetWantTabs(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("ScrollBars")) {
        SetScrollBars(ReadEnum<TScrollStyle>(reader, this, name, value,
                                             {{"ssNone", ssNone}, {"ssVertical", ssVertical},
                                              {"ssHorizontal", ssHorizontal}, {"ssBoth", ssBoth}}));
    } else TCustomEdit::ReadProperty(reader, name, value);
}

// ---- Group box ---------------------------------------------------------------------------------------
TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::PaintWindow(QPainter& painter, const QRect& area) {
    painter.fillRect(area, ColorToQColor(Color()));
    const QFontMetrics m(Font().ToQFont());
    const int h = TextMetricsOf(Font().ToQFont()).Height();
    // The etched frame: a highlight rectangle one pixel down and right of the
    // shadow rectangle, its top line through the middle of the caption's line.
    QRect r(0, h / 2 - 1, Width(), Height() - (h / 2 - 1));
    const QRect light = r.adjusted(1, 1, 0, 0);
    const QRect dark = r.adjusted(0, 0, -1, -1);
    auto frame = [&](const QRect& f, const QColor& c) {
        painter.fillRect(QRect(f.left(), f.top(), f.width(), 1), c);
        painter.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), c);
        painter.fillRect(QRect(f.left(), f.top(), 1, f.height()), c);
        painter.fillRect(QRect(f.right(), f.top(), 1, f.height()), c);
    };
    frame(light, ColorToQColor(clBtnHighlight));
    frame(dark, ColorToQColor(clBtnShadow));
    const QString caption = Caption();
    if (!caption.isEmpty()) {
        const int w = m.horizontalAdvance(caption);
        QRect tr(8, 0, w, h);
        if (UseRightToLeftAlignment()) tr.moveLeft(Width() - 8 - w);
        painter.fillRect(tr, ColorToQColor(Color()));
        painter.save();
        painter.setFont(Font().ToQFont());
        painter.setPen(ColorToQColor(Font().Color()));
        painter.setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(tr, int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop), caption);
        painter.restore();
    }
}

void TCustomGroupBox::TextChanged() { Invalidate(); }

// ---- Buttons -------------------------------------------------------------------------------------------
TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {}

bool TButtonControl::WantsKey(const QKeyEvent&) const { return false; }

namespace {
class TPushButtonWidget : public QPushButton {
public:
    explicit TPushButtonWidget(QWidget* parent) : QPushButton(parent) {}
};

class TRadioWidget : public QRadioButton {
public:
    TRadioWidget(TRadioButton* owner, QWidget* parent) : QRadioButton(parent), owner_(owner) {}
    void Detach() { owner_ = nullptr; }

protected:
    // A click or Space turns the choice on; it never turns it off.
    void nextCheckState() override {
        if (owner_) SafeCall(owner_, [&]() { owner_->SetChecked(true); });
    }
    void checkStateSet() override {}

private:
    TRadioButton* owner_;
};
}  // namespace

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 75, 25);
    SetColor(clBtnFace);
    SetTabStop(true);
}

QPushButton* TButton::PushButton() const {
    return HandleAllocated() ? static_cast<QPushButton*>(const_cast<TButton*>(this)->Handle()) : nullptr;
}

QWidget* TButton::CreateWidget(QWidget* parent) { return SetUpPushButton(new TPushButtonWidget(parent)); }

QPushButton* TButton::SetUpPushButton(QPushButton* w) {
    w->setFocusPolicy(Qt::StrongFocus);
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, w, [this]() { SafeCall(this, [&]() { Click(); }); });
    return w;
}

void TButton::InitWidget() {
    TButtonControl::InitWidget();
    QPushButton* b = PushButton();
    b->setText(Caption());
    b->setDefault(default_);
    b->setAutoFillBackground(false);
}

void TButton::TextChanged() {
    if (QPushButton* b = PushButton()) b->setText(Caption());
}

void TButton::SetDefault(bool value) {
    default_ = value;
    if (QPushButton* b = PushButton()) b->setDefault(value);
}

void TButton::Click() {
    if (modalResult_ != mrNone)
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

void TButton::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Default")) SetDefault(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Cancel")) SetCancel(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("ModalResult")) SetModalResult(ReadInt(reader, this, name, value));
    else TButtonControl::ReadProperty(reader, name, value);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 113, 17); }

QRadioButton* TRadioButton::RadioButton() const {
    return HandleAllocated() ? static_cast<QRadioButton*>(const_cast<TRadioButton*>(this)->Handle()) : nullptr;
}

QWidget* TRadioButton::CreateWidget(QWidget* parent) {
    auto* w = new TRadioWidget(this, parent);
    w->setAutoExclusive(false);
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

void TRadioButton::InitWidget() {
    TButtonControl::InitWidget();
    QRadioButton* r = RadioButton();
    r->setBackgroundRole(QPalette::Window);
    r->setAutoFillBackground(true);
    r->setText(Caption());
    const QSignalBlocker block(r);
    r->setChecked(checked_);
    ApplyDirection();
}

void TRadioButton::ApplyDirection() {
    QRadioButton* r = RadioButton();
    if (!r) return;
    // The mark stands right of the caption in the right-to-left setting, or
    // when the caption is set to the left.
    const bool markRight = (alignment_ == taLeftJustify) != UseRightToLeftAlignment();
    r->setLayoutDirection(markRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TRadioButton::TextChanged() {
    if (QRadioButton* r = RadioButton()) r->setText(Caption());
}

void TRadioButton::BiDiModeChanged() {
    TButtonControl::BiDiModeChanged();
    ApplyDirection();
}

void TRadioButton::SetAlignment(TAlignment value) {
    alignment_ = value;
    ApplyDirection();
}

void TRadioButton::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    SetTabStop(value);
    if (QRadioButton* r = RadioButton()) {
        const QSignalBlocker block(r);
        r->setChecked(value);
    }
    if (!value) return;
    // Turn the other choices of the same parent off, without their events.
    if (Parent())
        for (TWinControl* c : Parent()->WinControls())
            if (auto* other = dynamic_cast<TRadioButton*>(c); other && other != this) other->SetChecked(false);
    if (!Loading()) Click();
}

void TRadioButton::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Checked")) SetChecked(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Alignment")) {
        SetAlignment(ReadEnum<TAlignment>(reader, this, name, value,
                                          {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}}));
    } else TButtonControl::ReadProperty(reader, name, value);
}
