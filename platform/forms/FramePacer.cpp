#include "forms/FramePacer.h"

TFramePacer::TFramePacer(std::function<void()> show) {
    frameEnd_.setSingleShot(true);
    QObject::connect(&frameEnd_, &QTimer::timeout, &frameEnd_, std::move(show));
}

bool TFramePacer::Change() {
    if (!WithinFrame()) return true;
    if (!frameEnd_.isActive()) frameEnd_.start(int(kFrameMs - shown_.elapsed()));
    return false;
}

void TFramePacer::Shown() {
    frameEnd_.stop();
    shown_.start();
}
