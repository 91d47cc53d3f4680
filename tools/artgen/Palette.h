// The colours of the artwork.
#pragma once

#include <QColor>

namespace palette {

// The window's own colour (0xFBD654 as Windows BGR): the picture's outer
// edge blends into it.
inline const QColor kWindow(84, 214, 251);

inline const QColor kFrame(170, 230, 252);
inline const QColor kFrameEdge(28, 120, 180);
inline const QColor kPaleTop(255, 252, 240);
inline const QColor kPaleBottom(230, 245, 253);

inline const QColor kNavy(18, 52, 104);
inline const QColor kBlue(30, 92, 164);
inline const QColor kTurquoise(28, 160, 172);
inline const QColor kGold(206, 160, 52);
inline const QColor kGoldLight(250, 220, 128);
inline const QColor kGoldDark(140, 98, 22);

// The text boxes are 0xE4E4E4; their panels a shade darker.
inline const QColor kPanelTop(224, 226, 230);
inline const QColor kPanelBottom(202, 206, 212);
inline const QColor kPanelEdge(140, 150, 164);

inline const QColor kQuestionTab(26, 140, 112);
inline const QColor kAnswerTab(36, 98, 180);
inline const QColor kSourcesTab(212, 120, 30);

inline const QColor kColumnTop(246, 251, 255);
inline const QColor kColumnBottom(228, 242, 252);
inline const QColor kColumnEdge(110, 172, 214);

// The search group's colour (0xFFF0BB as Windows BGR).
inline const QColor kSearchGroup(187, 240, 255);

// Behind the picture buttons at the top right.
inline const QColor kTray(196, 236, 252);

}  // namespace palette
