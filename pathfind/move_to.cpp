/*
 * Stateless helpers that settle how fast and which way a straight move goes.
 */
#include "pathfind/move_to.h"

#include "core/globals.h"

#include <cmath>
#include <cstring>

double moveToSpeed(double speed)
{
    double s = std::fabs(speed);
    return s == 0 ? 1 : s;
}

MoveVelocity straightMoveVelocity(double angleDegrees, double speed)
{
    // Radians are rounded, so cos at 90 degrees would leave about 6e-17 instead of 0.
    if (angleDegrees == 0) return {speed, 0};
    if (angleDegrees == 90) return {0, -speed};
    if (angleDegrees == 180) return {-speed, 0};
    if (angleDegrees == 270) return {0, speed};
    double a = angleDegrees * pi / 180;
    return {std::cos(a) * speed, -std::sin(a) * speed};
}

bool moveToHasObstacle(const char* obstacle)
{
    return obstacle && obstacle[0] && std::strcmp(obstacle, "(none)") != 0;
}
