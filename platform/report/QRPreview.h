// The preview window: shows the pages of a page store as they are built,
// with zoom, page moves (also Page Up, Page Down, Home, End; Esc closes),
// printer setup, printing (also Ctrl+P), saving the pages to a report file
// (QRP) or a PDF file (Ctrl+S) and loading a report file (Ctrl+O), whose name
// the caption then shows. Not modal; closing it hands its page store
// back to the report, which frees it. The report's Preview() is in
// QRPreview.cpp too.
#pragma once

#include <QWidget>

class QAction;
class QScrollArea;
class TQRPageStore;
class TQuickRep;

class TQRPreviewWindow : public QWidget {
public:
    enum TZoomMode { ZoomToFit, Zoom100, ZoomToWidth };

    TQRPreviewWindow(TQuickRep* report, TQRPageStore* store);
    ~TQRPreviewWindow() override;

    TQRPageStore* Store() const { return store_; }
    // The page shown, from 0.
    int PageIndex() const { return pageIndex_; }
    void SetPageIndex(int index);
    void FirstPage() { SetPageIndex(0); }
    void PriorPage() { SetPageIndex(pageIndex_ - 1); }
    void NextPage() { SetPageIndex(pageIndex_ + 1); }
    void LastPage();
    TZoomMode ZoomMode() const { return zoomMode_; }
    void SetZoomMode(TZoomMode mode);
    // Screen pixels for one millimetre of paper at the present zoom.
    qreal PixelsPerMm() const;
    // The status line as shown: the building progress and "Page n of N".
    QString StatusText() const;
    bool CanPrint() const;

    // Writes the pages to a report file, or to a PDF file when the name ends
    // in ".pdf"; false when it cannot be written.
    bool SaveToFile(const QString& path);
    // Replaces the pages by those of a report file. On failure the pages stay
    // and the message is shown in an error box; false then.
    bool LoadFromFile(const QString& path);
    // The save dialog's choices, the report file first; a name typed without
    // extension gets the chosen type's.
    static const QStringList& SaveFilters();
    static QString WithExtension(const QString& path, const QString& filter);

    // Used by the report: the store changed (a page, the progress, the end).
    void StoreChanged();
    // Used by the report: the window goes away without telling it.
    void Detach() { report_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PageView;
    class StatusLine;
    QString ComposeStatus() const;
    void UpdateView();
    void SaveAs();
    void Open();
    // The caption: the report's title, or "Print Preview" when it has none.
    QString Caption() const;
    // Handles the page keys and Esc; false for other keys.
    bool PageKey(int key);
    // With Ctrl: P prints, S saves, O opens, as their buttons do (nothing
    // while a button is disabled); false for other keys.
    bool CommandKey(int key);
    TQuickRep* report_;
    TQRPageStore* store_;
    int pageIndex_ = 0;
    TZoomMode zoomMode_ = ZoomToWidth;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    StatusLine* status_ = nullptr;
    QAction* print_ = nullptr;
    QAction* setup_ = nullptr;
    QAction* save_ = nullptr;
    QAction* open_ = nullptr;
    int shownCount_ = -1;  // the page count when the view was last drawn
    bool loaded_ = false;  // the pages come from a report file
};
