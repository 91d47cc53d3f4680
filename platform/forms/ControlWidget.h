// Inside the forms layer: the widget of containers (forms, group boxes,
// panels, custom controls) and the filter that routes a windowed control's
// keys and focus changes through the control.
#pragma once

#include "forms/Controls.h"

#include <QObject>
#include <QWidget>

// Paints its control's window (background, own face, graphic children) and
// gives mouse input to the topmost shown and enabled graphic child under the
// pointer, or to the control itself. Press and release on the same control
// make a click.
class TControlWidget : public QWidget {
public:
    TControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags = {});
    TWinControl* Control() const { return control_; }
    // The control is going away: forget it.
    void Detach() { control_ = nullptr; pressed_ = nullptr; }
    void Forget(TControl* control) {
        if (pressed_ == control) pressed_ = nullptr;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    TWinControl* control_;

private:
    TControl* TargetAt(const QPoint& pos) const;
    TControl* pressed_ = nullptr;
};

class TWidgetFilter : public QObject {
public:
    explicit TWidgetFilter(TWinControl* control) : control_(control) {}
    void Detach() { control_ = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWinControl* control_;
};

TMouseButton MouseButtonOf(Qt::MouseButton button);
// The visual alignment of a text: taLeftJustify stands right in the
// right-to-left setting, taRightJustify left.
Qt::Alignment VisualAlignment(TAlignment alignment, bool rightToLeftAlignment);
