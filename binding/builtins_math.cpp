// Mathematics: works at any time.
#include "binding/builtins.h"
#include "core/geometry.h"
#include <cmath>
#include <cstdlib>

namespace {

// The arctangent of 1 is a quarter of pi.
const double kScriptPi = 4 * std::atan(1.0);

Value* absBuiltin(Value* r)
{
    return resultDouble(r, std::fabs(argDouble(1)));
}
Value* randBuiltin(Value* r)
{
    // The mask keeps 15 bits, 0 to 32767, and dividing by 32767 makes both ends reachable:
    // rand(10) gives 0 to 10 inclusive, in at most 32768 different values. A negative argument
    // gives results from it up to 0.
    return resultDouble(r, argDouble(1) * (std::rand() & 0x7FFF) / 32767.0);
}
Value* signBuiltin(Value* r)
{
    const double a = argDouble(1);
    // A NaN fails both comparisons and gives 0.
    return resultDouble(r, a < 0 ? -1 : a > 0 ? 1 : 0);
}
Value* radtodegBuiltin(Value* r)
{
    return resultDouble(r, argDouble(1) * 180 / kScriptPi);
}
Value* degtoradBuiltin(Value* r)
{
    return resultDouble(r, argDouble(1) * kScriptPi / 180);
}
Value* distanceBuiltin(Value* r)
{
    const double dx = argDouble(3) - argDouble(1), dy = argDouble(4) - argDouble(2);
    return resultDouble(r, std::sqrt(dx * dx + dy * dy));
}
Value* directionBuiltin(Value* r)
{
    return resultDouble(r, computeDirection(argDouble(1), argDouble(2), argDouble(3), argDouble(4)));
}
Value* roundBuiltin(Value* r)
{
    const double a = argDouble(1), f = std::floor(a);
    // Halves go up, towards positive infinity: 2.5 gives 3, but -2.5 has the floor -3 and a
    // difference of 0.5, so it gives -2.
    return resultDouble(r, a - f < 0.5 ? f : std::ceil(a));
}
Value* minBuiltin(Value* r)
{
    const double a = argDouble(1), b = argDouble(2);
    // When either value is NaN the comparison fails and the first argument is returned; maxBuiltin
    // does the same.
    return resultDouble(r, b <= a ? b : a);
}
Value* maxBuiltin(Value* r)
{
    const double a = argDouble(1), b = argDouble(2);
    return resultDouble(r, b >= a ? b : a);
}
Value* vectoraddBuiltin(Value* r)
{
    const SafePointer angle1 = argPointer(1), magnitude1 = argPointer(2);
    double a1 = 0, m1 = 0;
    // Both values are read before anything is stored, so a bad pointer leaves the script's
    // variables unchanged.
    if (!loadBytes(angle1, &a1, sizeof a1) || !loadBytes(magnitude1, &m1, sizeof m1)) return resultInt(r, 0);
    const double a2 = argDouble(3) * kScriptPi / 180, m2 = argDouble(4);
    a1 = a1 * kScriptPi / 180;
    const double x = std::cos(a1) * m1 + std::cos(a2) * m2;
    // The sines are negated because y grows downwards. Angle 0 with magnitude 3 plus angle 90 with
    // magnitude 4 gives x = 3, y = -4 and magnitude 5.
    const double y = -(std::sin(a1) * m1) - std::sin(a2) * m2;
    const double magnitude = std::sqrt(x * x + y * y), angle = computeDirection(0, 0, x, y);
    storeBytes(magnitude1, &magnitude, sizeof magnitude);
    storeBytes(angle1, &angle, sizeof angle);
    return resultInt(r, 0);
}

const stBuiltinRow kRows[] = {
    {"radtodeg", "double radtodeg(double a);", radtodegBuiltin},
    {"degtorad", "double degtorad(double a);", degtoradBuiltin},
    {"round", "double round(double a);", roundBuiltin},
    {"min", "double min(double a, double b);", minBuiltin},
    {"max", "double max(double a, double b);", maxBuiltin},
    {"distance", "double distance(double x1, double y1, double x2, double y2);", distanceBuiltin},
    {"direction", "double direction(double x1, double y1, double x2, double y2);", directionBuiltin},
    {"vectoradd", "void vectoradd(double *angle1, double *magnitude1, double angle2, double magnitude2);",
     vectoraddBuiltin},
    {"abs", "double abs(double a);", absBuiltin},
    {"sign", "double sign(double a);", signBuiltin},
    {"rand", "double rand(double a);", randBuiltin},
};

}  // namespace

void registerMathAndCanvasBuiltins()
{
    // The library goes first: registerRows removes an existing symbol of the same name, so a row
    // below replaces one registered here.
    registerCLibrary();
    registerRows(kRows);
    registerCanvasBuiltins();
    declareCLibrary();
}
