// The straight-line part of MoveTo: the speed it moves at and the velocity
// toward its goal.
#pragma once

struct MoveVelocity {
    double x, y;
    bool operator==(const MoveVelocity& o) const { return x == o.x && y == o.y; }
};

// |speed|, or 1 when that is 0.
double moveToSpeed(double speed);

// The velocity for a direction in degrees (0 = right, 90 = up: screen y
// grows downwards); the four axis directions are exact.
MoveVelocity straightMoveVelocity(double angleDegrees, double speed);

// Whether MoveTo names an obstacle to route around: not null, not empty
// and not "(none)".
bool moveToHasObstacle(const char* obstacle);
