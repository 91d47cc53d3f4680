// Shapes of Persian geometric ornament shared by the pictures.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

// A star of `points` points; innerRatio is the inner radius over the outer.
QPainterPath StarPath(QPointF centre, double radius, int points, double innerRatio, double rotationDegrees = 0);

// The eight-pointed star of two overlapping squares (khatam).
QPainterPath KhatamPath(QPointF centre, double radius);

// A rhombus standing on one point.
QPainterPath DiamondPath(QPointF centre, double halfWidth, double halfHeight);

// A layered rosette: sixteen-pointed star, ring, khatam and a plain disc
// left for a sign in the middle.
void DrawRosette(QPainter& p, QPointF centre, double radius, const QColor& ground);

// A short horizontal rule with a diamond in the middle and dots at the ends.
void DrawDivider(QPainter& p, QPointF centre, double halfLength, const QColor& colour);

// Fills a path with a vertical gold gradient and a dark gold outline.
void FillGold(QPainter& p, const QPainterPath& path, double outline = 1.0);
