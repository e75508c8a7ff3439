/*
 * Gives scripts the host's floating-point functions and 32-bit integer division. A built-in reads
 * its arguments from the numbered cells of the call in progress, computes with the host's library
 * and hands the answer back through r; a second result, such as frexp's exponent, is stored
 * through a script pointer. div and ldiv answer with a pointer to a permanent block kept in
 * clibState(), which later calls of the same function write over.
 */
#include "interpreter/clib/clib_math.h"
#include "interpreter/clib/clib_state.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "interpreter/clib/clib_access.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/state.h"

const char* const kMathDeclarations = "#define HUGE_VAL 1.0e38\n"
                                      "double acos(double a);\n"
                                      "double asin(double a);\n"
                                      "double atan(double a);\n"
                                      "double atan2(double a, double b);\n"
                                      "double cos(double a);\n"
                                      "double sin(double a);\n"
                                      "double tan(double a);\n"
                                      "double cosh(double a);\n"
                                      "double sinh(double a);\n"
                                      "double tanh(double a);\n"
                                      "double exp(double a);\n"
                                      "double frexp(double a, int * b);\n"
                                      "double ldexp(double a, int b);\n"
                                      "double log(double a);\n"
                                      "double log10(double a);\n"
                                      "double modf(double a, double *b);\n"
                                      "double pow(double a, double b);\n"
                                      "double sqrt(double a);\n"
                                      "double ceil(double a);\n"
                                      "double floor(double a);\n"
                                      "double fmod(double a, double b);\n";

namespace {

// The host function is a template argument, so each instance has the plain signature that
// registerBuiltin is given, and the parameter type picks the double overload. Arguments get no
// domain check; the host's result goes back as it is.
template <double (*F)(double)> Value* unary(Value* r)
{
    return resultDouble(r, F(doubleArgument(1)));
}

template <double (*F)(double, double)> Value* binary(Value* r)
{
    return resultDouble(r, F(doubleArgument(1), doubleArgument(2)));
}

// Splits 8.0 into mantissa 0.5 and exponent 4. The exponent passes through an int32_t, so that 4
// bytes are stored whatever the width of the host's int.
Value* frexpBuiltin(Value* r)
{
    int exponent = 0;
    double mantissa = std::frexp(doubleArgument(1), &exponent);
    int32_t word = exponent;
    storeBytes(pointerArgument(2), &word, sizeof word);
    return resultDouble(r, mantissa);
}

Value* ldexpBuiltin(Value* r)
{
    return resultDouble(r, std::ldexp(doubleArgument(1), intArgument(2)));
}

// Both parts keep the sign: -3.25 stores -3.0 through the pointer and returns -0.25.
Value* modfBuiltin(Value* r)
{
    double whole = 0.0;
    double fraction = std::modf(doubleArgument(1), &whole);
    storeBytes(pointerArgument(2), &whole, sizeof whole);
    return resultDouble(r, fraction);
}

// The pair of div or ldiv, made in the script space on first use. Cell 1
// holds the caller's hidden result argument; the numerator is in cell 2.
Value* divide(Value* r, DivisionPair& pair)
{
    // Room for two 32-bit words, the quotient first. A failed allocation leaves block 0, so the
    // next call tries again.
    if (!pair.block) pair.block = trackedAllocPermanent(8, 0);
    if (!pair.block) return resultPointer(r, nullPointer());
    int32_t n = intArgument(2), d = intArgument(3);
    int32_t words[2];
    if (d == 0) {
        words[0] = 0, words[1] = n;  // n = 0 * d + n
    } else if (d == -1) {
        // INT32_MIN / -1 overflows in C++, so this case negates in unsigned arithmetic: 7 gives -7
        // and INT32_MIN wraps to itself, both with remainder 0.
        words[0] = static_cast<int32_t>(0u - static_cast<uint32_t>(n)), words[1] = 0;
    } else {
        // Truncates toward zero: -7 / 2 gives -3 with remainder -1.
        words[0] = n / d, words[1] = n % d;
    }
    std::memcpy(interp->space.host(pair.block), words, sizeof words);
    return resultPointer(r, {pair.block, pair.block, pair.block + 8});
}

// div and ldiv have a block each, so a call of one leaves the other's last answer in place.
Value* divBuiltin(Value* r)
{
    return divide(r, clibState().divPair);
}
Value* ldivBuiltin(Value* r)
{
    return divide(r, clibState().ldivPair);
}

}  // namespace

void registerMathBuiltins()
{
    registerBuiltin("acos", unary<std::acos>);
    registerBuiltin("asin", unary<std::asin>);
    registerBuiltin("atan", unary<std::atan>);
    registerBuiltin("atan2", binary<std::atan2>);
    registerBuiltin("cos", unary<std::cos>);
    registerBuiltin("sin", unary<std::sin>);
    registerBuiltin("tan", unary<std::tan>);
    registerBuiltin("cosh", unary<std::cosh>);
    registerBuiltin("sinh", unary<std::sinh>);
    registerBuiltin("tanh", unary<std::tanh>);
    registerBuiltin("exp", unary<std::exp>);
    registerBuiltin("frexp", frexpBuiltin);
    registerBuiltin("ldexp", ldexpBuiltin);
    registerBuiltin("log", unary<std::log>);
    registerBuiltin("log10", unary<std::log10>);
    registerBuiltin("modf", modfBuiltin);
    registerBuiltin("pow", binary<std::pow>);
    registerBuiltin("sqrt", unary<std::sqrt>);
    registerBuiltin("ceil", unary<std::ceil>);
    registerBuiltin("floor", unary<std::floor>);
    registerBuiltin("fmod", binary<std::fmod>);
    registerBuiltin("div", divBuiltin);
    registerBuiltin("ldiv", ldivBuiltin);
}
