// The preview window: shows the pages of a page store as they are built,
// with zoom, page moves, printer setup, printing and saving as PDF. Not
// modal; closing it hands its page store back to the report, which frees it.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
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
    // The status line: the building progress and "Page n of N".
    QString StatusText() const;
    bool CanPrint() const;

    // Writes the pages as a PDF file; false when it cannot be written.
    bool SaveToFile(const QString& path);

    // Used by the report: the store changed (a page, the progress, the end).
    void StoreChanged();
    // Used by the report: the window goes away without telling it.
    void Detach() { report_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PageView;
    void UpdateView();
    void SaveAs();
    TQuickRep* report_;
    TQRPageStore* store_;
    int pageIndex_ = 0;
    TZoomMode zoomMode_ = ZoomToWidth;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* print_ = nullptr;
    QAction* setup_ = nullptr;
    QAction* save_ = nullptr;
};
