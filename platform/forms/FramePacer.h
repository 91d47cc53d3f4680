// Paces a display that is fed changes faster than a screen shows them (a box
// following a walk through a data set, a progress line): a change that comes
// within one frame of the last one shown waits for the frame's end, so that
// the display does its work once a frame, for the newest change only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class TFramePacer {
public:
    // One frame of a 60 Hz screen.
    static constexpr qint64 kFrameMs = 16;

    // `show` shows the waiting change at the frame's end.
    explicit TFramePacer(std::function<void()> show);
    TFramePacer(const TFramePacer&) = delete;
    TFramePacer& operator=(const TFramePacer&) = delete;

    // A change: true when it may be shown now; otherwise it is shown at the
    // frame's end, unless Shown() comes first.
    bool Change();
    // The newest change was shown.
    void Shown();
    // Whether the last change shown is less than a frame old.
    bool WithinFrame() const { return shown_.isValid() && shown_.elapsed() < kFrameMs; }

private:
    QElapsedTimer shown_;
    QTimer frameEnd_;
};
