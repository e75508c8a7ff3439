#include "interpreter/clib/clib_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "interpreter/clib/clib_access.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/vm/state.h"

namespace {

// Widths and precisions are taken up to this many characters, so that no
// format can ask for an unbounded amount of text.
constexpr int32_t kMaxField = 4096;

// ---- number texts

// The digits of a number, kept where they were made.
struct Digits {
    char text[32];  // 32 binary digits at most
    uint32_t first = sizeof text;
    std::string_view view() const { return {text + first, sizeof text - first}; }
};

// The base is a constant in each form, so no digit costs a division.
template <unsigned base> Digits digitsIn(uint32_t v, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    Digits out;
    uint32_t first = sizeof out.text;
    do {
        out.text[--first] = digits[v % base];
        v /= base;
    } while (v);
    out.first = first;
    return out;
}

// Decimal digits two at a time, the most asked for.
Digits decimalDigits(uint32_t v)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    Digits out;
    uint32_t first = sizeof out.text;
    for (; v >= 100; v /= 100) {
        first -= 2;
        std::memcpy(out.text + first, pairs + 2 * (v % 100), 2);
    }
    if (v >= 10) {
        first -= 2;
        std::memcpy(out.text + first, pairs + 2 * v, 2);
    } else {
        out.text[--first] = static_cast<char>('0' + v);
    }
    out.first = first;
    return out;
}

Digits unsignedDigits(uint32_t v, unsigned base, bool upper)
{
    switch (base) {
    case 2: return digitsIn<2>(v, upper);
    case 8: return digitsIn<8>(v, upper);
    case 16: return digitsIn<16>(v, upper);
    default: return decimalDigits(v);
    }
}

// Adds one to the decimal digits in `text` (a point is stepped over); a
// carry out of the first digit writes "1" in front.
void carry(std::string& text)
{
    for (size_t k = text.size(); k-- > 0;) {
        if (text[k] == '.') continue;
        if (text[k] != '9') {
            ++text[k];
            return;
        }
        text[k] = '0';
    }
    text.insert(text.begin(), '1');
}

// The fraction digits of `fraction` (0 <= fraction < 1), `count` of them,
// generated one at a time: generation stops early when what remains is
// within a tolerance (5.551115e-16, growing tenfold per digit) of 0 or 1;
// the last generated digit is rounded half up and the digits not generated
// are zeros. Returns true when the rounding
// carried out of the fraction.
bool fractionDigits(double fraction, int32_t count, std::string& out)
{
    double tolerance = 5.551115e-16;
    std::string digits;
    size_t zeros = 0;  // the requested digits after an early stop
    for (int32_t k = 0; k < count; ++k) {
        fraction *= 10.0;
        double digit = std::floor(fraction);
        fraction -= digit;
        digits += static_cast<char>('0' + static_cast<int>(digit));
        if (fraction < tolerance || fraction > 1.0 - tolerance) {
            if (fraction > 0.5) fraction = 1.0;
            zeros = static_cast<size_t>(count - k - 1);
            break;
        }
        tolerance *= 10.0;
    }
    bool out9 = false;
    if (fraction >= 0.5) {
        if (digits.find_first_not_of('9') == std::string::npos) {
            digits.assign(digits.size(), '0');
            out9 = true;
        } else {
            carry(digits);
        }
    }
    out += digits;
    out.append(zeros, '0');
    return out9;
}

// The decimal digits of a whole number, all of them exact.
std::string wholeDigits(double whole)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    return buffer;
}

// 'f': the integer part (at least "0"), the point and `precision` digits.
std::string fixedText(double v, int32_t precision, bool point)
{
    double whole = std::floor(v);
    std::string integer = wholeDigits(whole), fraction;
    if (fractionDigits(v - whole, precision, fraction)) carry(integer);
    return integer + (precision > 0 || point ? "." : "") + fraction;
}

// The first precision + 1 digits of v >= 1, the last rounded half up, and
// the decimal exponent e of the rounded value. They are v's whole digits
// and then its fraction digits as 'f' makes them: no scaling by a power of
// ten blurs a tie such as 99.5 at two digits.
std::string leadingDigits(double v, int32_t precision, int32_t& e)
{
    const std::string integer = wholeDigits(std::floor(v));
    e = static_cast<int32_t>(integer.size()) - 1;
    const size_t count = static_cast<size_t>(precision) + 1;
    std::string digits;
    if (integer.size() <= count) {
        digits = fixedText(v, precision - e, false);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    } else {
        digits = integer.substr(0, count);
        if (integer[count] >= '5') carry(digits);
    }
    if (digits.size() > count) {  // the rounding carried into a new first digit
        ++e;
        digits.resize(count);
    }
    return digits;
}

// v / 10^e. Below the normal range the power itself would lose its
// digits (or be 0), so such a v is scaled up first.
double overPowerOfTen(double v, int32_t e)
{
    if (e < -290) return v * 1e300 / std::pow(10.0, e + 300);
    return v / std::pow(10.0, e);
}

int32_t decimalExponent(double v)
{
    if (v == 0.0) return 0;
    int32_t e = static_cast<int32_t>(std::floor(std::log10(v)));
    double m = overPowerOfTen(v, e);
    if (m >= 10.0) ++e;
    if (m < 1.0) --e;
    return e;
}

// 'e': one digit, the point, `precision` digits, the letter and a signed
// exponent of at least two digits. `exponentOut` receives the exponent
// written.
std::string exponentText(double v, int32_t precision, bool point, char letter, int32_t* exponentOut = nullptr)
{
    int32_t e = 0;
    std::string text;
    if (v >= 1.0) {
        const std::string digits = leadingDigits(v, precision, e);
        text = digits.substr(0, 1) + (precision > 0 || point ? "." : "") + digits.substr(1);
    } else {
        // Below 1 the value is scaled to one digit before the point.
        e = decimalExponent(v);
        double m = v == 0.0 ? 0.0 : overPowerOfTen(v, e);
        if (m >= 10.0) m = 9.999999999999999;
        text = fixedText(m, precision, point);
        if (text.compare(0, 2, "10") == 0) {  // every digit carried: 10.00 is 1.000 times ten
            ++e;
            text = "1" + std::string(precision > 0 || point ? "." : "") +
                   std::string(static_cast<size_t>(precision), '0');
        }
    }
    if (exponentOut) *exponentOut = e;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "%c%c%02d", letter, e < 0 ? '-' : '+', e < 0 ? -e : e);
    return text + exponent;
}

void dropTrailingZeros(std::string& text)
{
    size_t dot = text.find('.');
    if (dot == std::string::npos) return;
    size_t end = text.find_first_of("eE", dot);
    std::string tail = end == std::string::npos ? "" : text.substr(end);
    std::string body = text.substr(0, end);
    while (body.back() == '0') body.pop_back();
    if (body.back() == '.') body.pop_back();
    text = body + tail;
}

// The text of a floating conversion, without its sign.
std::string floatingText(double v, char letter, int32_t precision, bool alternate)
{
    bool upper = letter == 'E' || letter == 'G';
    if (std::isnan(v)) return upper ? "NAN" : "nan";
    if (std::isinf(v)) return upper ? "INF" : "inf";
    if (letter == 'f') return fixedText(v, precision, alternate);
    if (letter == 'e' || letter == 'E') return exponentText(v, precision, alternate, letter);
    // The form is chosen by the exponent of the value rounded to p digits:
    // 999999.5 at six digits is 1e+06.
    int32_t p = precision == 0 ? 1 : precision;
    int32_t e = 0;
    std::string text = exponentText(v, p - 1, alternate, upper ? 'E' : 'e', &e);
    bool useExponent = e < -4 || e >= p || (v == 0.0 && precision <= 1);
    if (!useExponent) text = fixedText(v, p - 1 - e, alternate);
    if (!alternate) dropTrailingZeros(text);
    return text;
}

// ---- output

struct Spec {
    bool left = false, plus = false, alternate = false, zero = false, centre = false, point = false;
    int32_t width = 0;
    int32_t precision = -1;
};

struct Writer {
    PutText sink;
    void* state;
    int32_t count = 0;
    bool stopped = false;
    bool put(const char* text, size_t n)
    {
        if (stopped) return false;
        size_t taken = n ? sink(state, text, n) : 0;
        count += static_cast<int32_t>(taken);
        stopped = taken < n;
        return !stopped;
    }
    bool put(char c) { return put(&c, 1); }
    void put(std::string_view text) { put(text.data(), text.size()); }
    void repeat(char c, int32_t n)
    {
        for (int32_t k = 0; k < n && put(c); ++k) {
        }
    }
};

// layOut's work when the conversion asks for a field: a width, a precision or a
// plus sign.
void layOutInField(Writer& w, const Spec& spec, std::string_view sign, std::string_view prefix, std::string_view body,
                   bool integer, bool floating)
{
    // The sign '+' asks for counts in the text's length from the start.
    if (spec.plus && sign.empty() && (integer || floating)) sign = "+";
    std::string padded;
    if (integer && spec.precision >= 0 && spec.precision > static_cast<int32_t>(body.size()) &&
        static_cast<int32_t>(sign.size() + prefix.size() + body.size()) >= spec.width) {
        padded.assign(static_cast<size_t>(spec.precision) - body.size(), '0').append(body);
        body = padded;
    }
    const std::string head = std::string(sign).append(prefix);
    int32_t m = static_cast<int32_t>(head.size() + body.size());
    int32_t pad = m < spec.width ? spec.width - m : 0;
    char padChar = spec.zero || (integer && spec.precision >= 0) ? '0' : ' ';
    int32_t before = pad;
    if (spec.left) {
        before = 0;
    } else if (spec.point && floating) {
        size_t dot = std::string(head).append(body).find('.');
        int32_t at = static_cast<int32_t>(dot == std::string::npos ? m : dot);
        before = spec.width / 2 - at;
        before = before < 0 ? 0 : before > pad ? pad : before;
    } else if (spec.centre || spec.point) {
        before = pad / 2;
    }
    if (padChar == '0' && before > 0) {
        w.put(head);  // the sign (and prefix) before the zeros
        w.repeat('0', before);
    } else {
        w.repeat(padChar, before);
        w.put(head);
    }
    w.put(body);
    // What follows the text is spaces: zeros after a number would read as
    // more digits of it.
    w.repeat(' ', pad - before);
}

// Lays out `sign` + `prefix` + `body` in the field of `spec`. `integer`
// asks for the integer rules of the precision; `floating` allows the
// centring on the point.
inline void layOut(Writer& w, const Spec& spec, std::string_view sign, std::string_view prefix, std::string_view body,
                   bool integer, bool floating)
{
    if (spec.width != 0 || spec.precision >= 0 || spec.plus) {
        layOutInField(w, spec, sign, prefix, body, integer, floating);
        return;
    }
    // No field: the text as it is.
    w.put(sign);
    w.put(prefix);
    w.put(body);
}

int32_t fieldNumber(int32_t v)
{
    return v > kMaxField ? kMaxField : v;
}

}  // namespace

int32_t formatOutput(PutText sink, void* state, std::string_view format, int32_t firstArgument)
{
    Writer w{sink, state};
    std::string kept;  // the format as it was, once a %n's count would land on it
    int32_t next = firstArgument;
    size_t i = 0;
    while (i < format.size() && !w.stopped) {
        char c = format[i++];
        if (c != '%') {
            // The plain text up to the next conversion, at once.
            size_t end = std::min(format.find('%', i), format.size());
            w.put(format.data() + i - 1, end - (i - 1));
            i = end;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            w.put('%');
            ++i;
            continue;
        }
        Spec spec;
        for (; i < format.size(); ++i) {
            char f = format[i];
            if (f == '-')
                spec.left = true;
            else if (f == '+')
                spec.plus = true;
            else if (f == '#')
                spec.alternate = true;
            else if (f == '0')
                spec.zero = true;
            else if (f == '|')
                spec.centre = true;
            else if (f == '!')
                spec.point = true;
            else
                break;
        }
        if (i < format.size() && format[i] == '*') {
            int32_t v = intArgument(next++);
            if (v < 0) spec.left = true, v = v == INT32_MIN ? INT32_MAX : -v;
            spec.width = fieldNumber(v);
            ++i;
        } else {
            for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                spec.width = fieldNumber(spec.width * 10 + (format[i] - '0'));
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            spec.precision = 0;
            if (i < format.size() && format[i] == '*') {
                int32_t v = intArgument(next++);
                spec.precision = v < 0 ? -1 : fieldNumber(v);
                ++i;
            } else {
                for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                    spec.precision = fieldNumber(spec.precision * 10 + (format[i] - '0'));
            }
        }
        if (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'L')) ++i;
        if (i >= format.size()) break;
        char letter = format[i++];
        int32_t k = next++;
        switch (letter) {
        case 'd':
        case 'i': {
            int32_t v = intArgument(k);
            uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            layOut(w, spec, v < 0 ? "-" : "", "", unsignedDigits(magnitude, 10, false).view(), true, false);
            break;
        }
        case 'u': layOut(w, spec, "", "", unsignedDigits(unsignedArgument(k), 10, false).view(), true, false); break;
        case 'o': {
            const Digits digits = unsignedDigits(unsignedArgument(k), 8, false);
            layOut(w, spec, "", spec.alternate && digits.view() != "0" ? "0" : "", digits.view(), true, false);
            break;
        }
        case 'x':
        case 'X': {
            uint32_t v = unsignedArgument(k);
            const char* prefix = spec.alternate && v ? (letter == 'x' ? "0x" : "0X") : "";
            layOut(w, spec, "", prefix, unsignedDigits(v, 16, letter == 'X').view(), true, false);
            break;
        }
        case 'b': layOut(w, spec, "", "", unsignedDigits(unsignedArgument(k), 2, false).view(), true, false); break;
        case 'p':
            layOut(w, spec, "", "", unsignedDigits(pointerArgument(k).address, 16, false).view(), true, false);
            break;
        case 'c': {
            const char c = static_cast<char>(intArgument(k));
            layOut(w, spec, "", "", std::string_view(&c, 1), false, false);
            break;
        }
        case 's': {
            std::string text;
            readText(pointerArgument(k), text,
                     spec.precision >= 0 ? static_cast<uint32_t>(spec.precision) : 0xFFFFFFFFu);
            layOut(w, spec, "", "", text, false, false);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double v = doubleArgument(k);
            bool negative = std::signbit(v) && !std::isnan(v);
            std::string text =
                floatingText(std::fabs(v), letter, spec.precision >= 0 ? spec.precision : 6, spec.alternate);
            layOut(w, spec, negative ? "-" : "", "", text, false, true);
            break;
        }
        case 'n': {
            int32_t written = w.count;
            const SafePointer target = pointerArgument(k);
            const uintptr_t to = reinterpret_cast<uintptr_t>(interp->space.host(target.address));
            const uintptr_t from = reinterpret_cast<uintptr_t>(format.data());
            if (kept.empty() && to < from + format.size() && from < to + sizeof written) {
                kept.assign(format);
                format = kept;
            }
            storeBytes(target, &written, sizeof written);
            break;
        }
        default:
            // An unknown letter: it and the rest of the format as they are.
            w.put(format.substr(i - 1));
            return w.count;
        }
    }
    return w.count;
}

// ---- input

namespace {

bool isSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int skipSpace(ScanSource& in, int32_t& consumed)
{
    int c;
    while ((c = in.read()) >= 0 && isSpace(c)) ++consumed;
    if (c >= 0) in.unread(c);
    return c;
}

// Stores a number of `size` bytes at the pointer of cell k, only within
// its reach.
void storeNumber(int32_t k, const void* bytes, uint32_t size)
{
    storeBytes(pointerArgument(k), bytes, size);
}

// Writes scanned text into the pointer of cell k: a bounded destination
// stops at its end, keeping room for the terminator when there is one.
struct TextStore {
    SafePointer p;
    bool suppressed;
    uint32_t room = 0, used = 0;
    TextStore(int32_t k, bool suppress, bool terminated)
        : p(suppress ? nullPointer() : pointerArgument(k)), suppressed(suppress)
    {
        if (!suppressed) {
            room = reachOf(p, 0xFFFFFFFFu - p.address);
            if (terminated && room) --room;
        }
    }
    void add(char c)
    {
        if (!suppressed && used < room) *interp->space.at<char>(p.address + used++) = c;
    }
    void terminate()
    {
        if (!suppressed && reachOf({p.address + used, p.start, p.end}, 1) == 1 && p.address)
            *interp->space.at<char>(p.address + used) = 0;
    }
};

constexpr uint32_t kMaxCollected = 255;

// Pushes back the characters of `text` from `end` on, which a conversion
// did not use, and counts the rest; false when it used none.
bool giveBackUnused(ScanSource& in, const std::string& text, const char* end, int32_t& consumed)
{
    size_t used = static_cast<size_t>(end - text.c_str());
    for (size_t r = text.size(); r-- > used;) in.unread(static_cast<unsigned char>(text[r]));
    consumed += static_cast<int32_t>(used);
    return used > 0;
}

// The state of one scan: its source, the conversions stored, the
// characters consumed, and whether a conversion has been tried.
struct Scan {
    ScanSource& in;
    int32_t stored = 0, consumed = 0;
    bool any = false;
    // The result when the input gives out: -1 before any conversion.
    int32_t atEnd() const { return stored == 0 && !any ? -1 : stored; }
};

// One conversion as the format gives it: * suppresses the store, the
// width limits the characters read, h, l or L sizes a stored number; k is
// the argument cell (0 when suppressed).
struct ScanSpec {
    bool suppress = false;
    bool hasWidth = false;
    uint32_t width = 0;
    char length = 0;
    char letter = 0;
    int32_t k = 0;
    uint32_t limit() const { return hasWidth ? width : 0xFFFFFFFFu; }
};

// What a conversion hands back: nothing to go on with the format, or the
// result the scan ends with.
using ScanStep = std::optional<int32_t>;

// %d %i %u %x %X %p %o %b: a word of up to 255 characters, read in the
// letter's base (%i: octal after a leading 0), stored as 4 bytes (h: 2).
ScanStep scanInteger(Scan& s, const ScanSpec& spec)
{
    ScanSource& in = s.in;
    const char letter = spec.letter;
    std::string text;
    int c;
    while (text.size() < kMaxCollected && text.size() < spec.limit() && (c = in.read()) >= 0) {
        if (isSpace(c)) {
            in.unread(c);
            break;
        }
        text += static_cast<char>(c);
    }
    int base = letter == 'x' || letter == 'X' || letter == 'p' ? 16
               : letter == 'o'                                 ? 8
               : letter == 'b'                                 ? 2
               : !text.empty() && text[0] == '0'               ? 8
                                                               : 10;
    char* end = nullptr;
    uint32_t v = letter == 'd' || letter == 'i' ? static_cast<uint32_t>(clampedStrtol(text.c_str(), &end, base))
                                                : clampedStrtoul(text.c_str(), &end, base);
    s.any = true;
    if (!giveBackUnused(in, text, end, s.consumed)) return s.stored;
    if (!spec.suppress) {
        if (spec.length == 'h') {
            uint16_t h = static_cast<uint16_t>(v);
            storeNumber(spec.k, &h, 2);
        } else {
            storeNumber(spec.k, &v, 4);
        }
        ++s.stored;
    }
    return std::nullopt;
}

// %e %f %g %E %G: sign, digits, fraction and exponent as far as they go,
// stored as a float (l or L: a double).
ScanStep scanFloating(Scan& s, const ScanSpec& spec)
{
    ScanSource& in = s.in;
    std::string text;
    int c = in.read();
    auto take = [&](bool ok) {
        if (c >= 0 && ok && text.size() < kMaxCollected && text.size() < spec.limit()) {
            text += static_cast<char>(c);
            c = in.read();
            return true;
        }
        return false;
    };
    take(c == '+' || c == '-');
    while (take(c >= '0' && c <= '9')) {
    }
    if (take(c == '.'))
        while (take(c >= '0' && c <= '9')) {
        }
    if (take(c == 'e' || c == 'E')) {
        take(c == '+' || c == '-');
        while (take(c >= '0' && c <= '9')) {
        }
    }
    if (c >= 0) in.unread(c);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    s.any = true;
    if (!giveBackUnused(in, text, end, s.consumed)) return s.stored;
    if (!spec.suppress) {
        if (spec.length == 'l' || spec.length == 'L') {
            storeNumber(spec.k, &v, 8);
        } else {
            float fl = static_cast<float>(v);
            storeNumber(spec.k, &fl, 4);
        }
        ++s.stored;
    }
    return std::nullopt;
}

// %s: a word, terminated.
ScanStep scanString(Scan& s, const ScanSpec& spec)
{
    ScanSource& in = s.in;
    TextStore out(spec.k, spec.suppress, true);
    int c;
    uint32_t n = 0;
    while (n < spec.limit() && (c = in.read()) >= 0) {
        if (isSpace(c)) {
            in.unread(c);
            break;
        }
        out.add(static_cast<char>(c));
        ++n;
    }
    s.consumed += static_cast<int32_t>(n);
    out.terminate();
    s.any = true;
    if (!spec.suppress) ++s.stored;
    return std::nullopt;
}

// %c: the width's characters (1 without one) as they come, not terminated.
ScanStep scanCharacters(Scan& s, const ScanSpec& spec)
{
    ScanSource& in = s.in;
    TextStore out(spec.k, spec.suppress, false);
    uint32_t want = spec.hasWidth ? spec.width : 1, n = 0;
    int c = 0;
    while (n < want && (c = in.read()) >= 0) out.add(static_cast<char>(c)), ++n;
    if (n == 0) return s.atEnd();
    s.consumed += static_cast<int32_t>(n);
    s.any = true;
    if (!spec.suppress) ++s.stored;
    return std::nullopt;
}

// %[set] and %[^set]: the characters in (or not in) the set that the
// format gives from position i on; i ends past the closing ']'.
ScanStep scanSet(Scan& s, const ScanSpec& spec, const std::string& format, size_t& i)
{
    ScanSource& in = s.in;
    bool negate = i < format.size() && format[i] == '^';
    if (negate) ++i;
    std::string set;
    if (i < format.size() && format[i] == ']') set += format[i++];
    while (i < format.size() && format[i] != ']') set += format[i++];
    if (i < format.size()) ++i;
    if (set.empty()) return -1;
    TextStore out(spec.k, spec.suppress, true);
    int c = 0;
    uint32_t n = 0;
    while (n < spec.limit() && (c = in.read()) >= 0) {
        bool member = set.find(static_cast<char>(c)) != std::string::npos;
        if (member == negate) {
            in.unread(c);
            break;
        }
        out.add(static_cast<char>(c));
        ++n;
    }
    // Nothing taken: at the end of input the scan ends as input does;
    // before a character outside the set it stops with what it stored.
    if (n == 0) return c < 0 ? s.atEnd() : s.stored;
    s.consumed += static_cast<int32_t>(n);
    out.terminate();
    s.any = true;
    if (!spec.suppress) ++s.stored;
    return std::nullopt;
}

// %n: the characters consumed so far, as 4 bytes (h: 2); not a conversion.
ScanStep storeConsumed(Scan& s, const ScanSpec& spec)
{
    if (!spec.suppress) {
        if (spec.length == 'h') {
            uint16_t h = static_cast<uint16_t>(s.consumed);
            storeNumber(spec.k, &h, 2);
        } else {
            storeNumber(spec.k, &s.consumed, 4);
        }
    }
    return std::nullopt;
}

}  // namespace

int32_t formatInput(ScanSource& in, const std::string& format, int32_t firstArgument)
{
    Scan s{in};
    int32_t next = firstArgument;
    size_t i = 0;
    while (i < format.size()) {
        char f = format[i++];
        if (isSpace(f)) {
            skipSpace(in, s.consumed);
            continue;
        }
        if (f != '%' || (i < format.size() && format[i] == '%')) {
            if (f == '%') ++i;
            if (f == '%') continue;
            int c = in.read();
            if (c != f) {
                if (c >= 0) in.unread(c);
                return c < 0 && s.stored == 0 ? -1 : s.stored;
            }
            ++s.consumed;
            continue;
        }
        ScanSpec spec;
        if (i < format.size() && format[i] == '*') spec.suppress = true, ++i;
        for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
            spec.hasWidth = true;
            spec.width = spec.width * 10 + static_cast<uint32_t>(format[i] - '0');
            if (spec.width > 0x7FFFFFFF) spec.width = 0x7FFFFFFF;
        }
        if (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'L')) spec.length = format[i++];
        if (i >= format.size()) break;
        spec.letter = format[i++];
        if (spec.letter != '[' && spec.letter != 'c' && spec.letter != 'n') {
            if (skipSpace(in, s.consumed) < 0) return s.stored == 0 ? -1 : s.stored;
        }
        spec.k = spec.suppress ? 0 : next++;
        ScanStep step;
        switch (spec.letter) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'p':
        case 'o':
        case 'b': step = scanInteger(s, spec); break;
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': step = scanFloating(s, spec); break;
        case 's': step = scanString(s, spec); break;
        case 'c': step = scanCharacters(s, spec); break;
        case '[': step = scanSet(s, spec, format, i); break;
        case 'n': step = storeConsumed(s, spec); break;
        default: return s.stored;
        }
        if (step) return *step;
    }
    return s.stored;
}
