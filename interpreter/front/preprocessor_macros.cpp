// The macro table, macro definitions and macro expansion.
#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/preprocessor_internal.h"
#include "interpreter/front/front_state.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// What all the scans of one text unit may read together: 4 times the
// expansion limit and 4 times each line scanned. Every nested scan (an
// argument, a rescan) reads its own text, so a chain of macros passing a
// long text along would otherwise read the whole budget again at every
// link, and again on every line that calls the chain.
const size_t scanWorkFactor = 4;

// Marks an identifier that was left unexpanded because its macro was being
// expanded: it stays unexpanded in every later rescan (an argument's
// expansion is inserted and scanned again), so a macro is never expanded
// inside its own expansion. The marks are taken out of the finished text.
// Marks are never put inside a string or character literal, so a literal
// keeps every byte it was written with, this one among them.
const char paintMark = '\x01';

bool isPainted(const std::string& text, size_t pos)
{
    return text[pos] == paintMark && pos + 1 < text.size() && isIdentifierStart(text[pos + 1]);
}

// Copies the character at `pos` when it opens a string or character literal
// or lies in one (with the character a backslash escapes there), and steps
// past it, keeping `quote`, the literal's quote or 0, up to date. False,
// copying nothing, outside literals.
bool copyLiteralChar(const std::string& text, size_t& pos, char& quote, std::string& out)
{
    const char c = text[pos];
    if (!quote && c != '"' && c != '\'') return false;
    out += c;
    pos++;
    if (!quote)
        quote = c;
    else if (c == '\\' && pos < text.size())
        out += text[pos++];
    else if (c == quote)
        quote = 0;
    return true;
}

std::string withoutPaintMarks(const std::string& text)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < text.size();) {
        if (copyLiteralChar(text, i, quote, out)) continue;
        if (!isPainted(text, i)) out += text[i];
        i++;
    }
    return out;
}

void placeMacros()
{
    PreprocessorState& state = frontState().preprocessor;
    state.macroPlaces.clear();
    for (size_t i = 0; i < state.macros.size(); i++) state.macroPlaces.emplace(state.macros[i].hash, int(i));
}

uint32_t macroNameHash(const std::string& name)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < name.size(); i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4 && i + k < name.size(); k++) group |= uint32_t((unsigned char)name[i + k]) << (8 * k);
        sum += group;
    }
    return sum;
}

std::vector<uint16_t> literalCells(const std::string& text)
{
    std::vector<uint16_t> cells;
    for (unsigned char c : text) cells.push_back(c);
    return cells;
}

// The special macros get a fresh body on every lookup.
void updateSpecialMacro(Macro& macro)
{
    std::string body;
    if (macro.name == "__LINE__") {
        body = std::to_string(inputUnitLine());
    } else if (macro.name == "__FILE__") {
        body = std::string("\"") + currentUnitName() + "\"";
    } else if (macro.name == "__DATE__" || macro.name == "__TIME__") {
        std::time_t now = std::time(nullptr);
        std::tm local;
        char text[64];
        localtime_r(&now, &local);
        asctime_r(&local, text);
        if (macro.name == "__DATE__")
            body = "\"" + std::string(text + 4, 7) + std::string(text + 20, 4) + "\"";
        else
            body = "\"" + std::string(text + 11, 8) + "\"";
    } else {
        return;
    }
    macro.body = literalCells(body);
}

std::string trim(const std::string& text)
{
    size_t start = 0, end = text.size();
    while (start < end && (isBlank(text[start]) || text[start] == '\n')) start++;
    while (end > start && (isBlank(text[end - 1]) || text[end - 1] == '\n')) end--;
    return text.substr(start, end - start);
}

// Replaces the parameter names of a body by references; runs of white space
// outside quotes become one space. False when a quote is left open.
bool parameteriseBody(const std::string& body, const std::vector<std::string>& parameters, std::vector<uint16_t>& cells)
{
    char quote = 0;
    for (size_t i = 0; i < body.size();) {
        unsigned char c = body[i];
        if (quote) {
            cells.push_back(c);
            if (c == '\\' && i + 1 < body.size())
                cells.push_back((unsigned char)body[++i]);
            else if (c == quote)
                quote = 0;
            i++;
        } else if (c == '"' || c == '\'') {
            quote = char(c);
            cells.push_back(c);
            i++;
        } else if (isBlank(c) || c == '\n') {
            while (i < body.size() && (isBlank(body[i]) || body[i] == '\n')) i++;
            cells.push_back(' ');
        } else if (isIdentifierChar(c)) {
            size_t start = i;
            while (i < body.size() && isIdentifierChar(body[i])) i++;
            std::string word = body.substr(start, i - start);
            size_t k = 0;
            if (isIdentifierStart(c))
                while (k < parameters.size() && parameters[k] != word) k++;
            if (isIdentifierStart(c) && k < parameters.size())
                cells.push_back(uint16_t(parameterCell + k + 1));
            else
                for (unsigned char w : word) cells.push_back(w);
        } else {
            cells.push_back(c);
            i++;
        }
    }
    if (quote == '"')
        preprocessorError("Missing end \" in macro token sequence");
    else if (quote)
        preprocessorError("Missing end ' in macro token sequence");
    return quote == 0;
}

// Removes every paste operator outside quotes with the white space around
// it and marks the parameters beside it. False after an error.
bool markPasteOperands(Macro& macro)
{
    std::vector<uint16_t> out;
    const std::vector<uint16_t>& in = macro.body;
    char quote = 0;
    for (size_t i = 0; i < in.size(); i++) {
        uint16_t c = in[i];
        if (c < parameterCell && (c == '"' || c == '\'')) {
            if (!quote)
                quote = char(c);
            else if (quote == c)
                quote = 0;
        }
        if (quote || c != '#' || i + 1 >= in.size() || in[i + 1] != '#') {
            out.push_back(c);
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (out.empty()) {
            preprocessorError("macro definition begins with ##");
            return false;
        }
        i += 2;
        while (i < in.size() && in[i] == ' ') i++;
        if (i >= in.size()) {
            preprocessorError("macro definition ends with ##");
            return false;
        }
        if (out.back() >= parameterCell) macro.pasteMarks[out.back() - parameterCell] = 1;
        if (in[i] >= parameterCell) macro.pasteMarks[in[i] - parameterCell] = 1;
        i--;
    }
    macro.body = out;
    return true;
}

void defineMacro(Macro&& macro)
{
    int existing = lookupMacro(macro.name.c_str());
    if (existing < 0) {
        macro.unitName = currentUnitName();
        frontState().preprocessor.macroPlaces.emplace(macro.hash, int(frontState().preprocessor.macros.size()));
        frontState().preprocessor.macros.push_back(std::move(macro));
        return;
    }
    const Macro& old = frontState().preprocessor.macros[size_t(existing)];
    if (old.parameterCount != macro.parameterCount || old.body != macro.body)
        preprocessorError("Re-declaration of macro %s", macro.name.c_str());
}

// Reads more of a logical line for an argument list; false at the end of
// the input.
bool continueSource(MacroSource& source)
{
    if (!source.continuation) return false;
    if (atBottomUnit()) {
        preprocessorError("Illegal line continuation during macro expansion");
        return false;
    }
    const std::string& next = readLine();
    if (next.empty() && atBottomUnit()) {
        preprocessorError("Illegal line continuation during macro expansion");
        return false;
    }
    if (!source.text.empty() && !isBlank(source.text.back()) && !isBlank(next[0])) source.text += ' ';
    source.text += next;
    return true;
}

std::string stringiseArgument(const std::string& argument)
{
    std::string text = "\"";
    for (char c : withoutPaintMarks(argument)) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

std::string scanText(MacroSource& source, int first, int last);

// The parenthesised group that follows a call (after white space), taken
// from the source; empty when none follows.
std::string followingGroup(MacroSource& source)
{
    size_t pos = source.pos;
    while (pos < source.text.size() && isBlank(source.text[pos])) pos++;
    if (pos >= source.text.size() || source.text[pos] != '(') return std::string();
    source.pos = pos;
    int depth = 0;
    std::string group;
    for (;;) {
        if (source.pos >= source.text.size()) {
            if (!continueSource(source)) {
                preprocessorError("Missing `)'");
                return group;
            }
            continue;
        }
        char c = source.text[source.pos++];
        group += c;
        if (c == '(')
            depth++;
        else if (c == ')' && --depth == 0)
            return group;
    }
}

bool isActive(int index, int first, int last)
{
    for (int i = first; i < last; i++)
        if (frontState().preprocessor.activeMacros[i] == index) return true;
    return false;
}

// Whether the text ends (before trailing blanks) with the name of a
// function-like macro that is not being expanded in first..last: only such a
// name takes the parenthesised group that follows a call as its arguments.
bool endsWithCallableName(const std::string& text, int first, int last)
{
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) end--;
    size_t start = end;
    while (start > 0 && isIdentifierChar(text[start - 1])) start--;
    if (start == end || !isIdentifierStart(text[start]) || (start > 0 && text[start - 1] == paintMark)) return false;
    int index = lookupMacro(text.substr(start, end - start).c_str());
    return index >= 0 && frontState().preprocessor.macros[size_t(index)].parameterCount > 0 &&
           !isActive(index, first, last);
}

// Offers the identifier at the source's position for expansion and appends
// its replacement (or the identifier) to `out`.
void expandMacros(MacroSource& source, int first, int last, std::string& out)
{
    size_t start = source.pos;
    while (source.pos < source.text.size() && isIdentifierChar(source.text[source.pos])) source.pos++;
    std::string name = source.text.substr(start, source.pos - start);
    int index = lookupMacro(name.c_str());
    bool active = isActive(index, first, last);
    if (index < 0 || active) {
        if (active) out += paintMark;
        out += name;
        return;
    }
    if (last >= activeLimit) {
        preprocessorError("Macro syntax error");
        out += name;
        return;
    }
    frontState().preprocessor.activeMacros[last] = index;
    // Nothing in an expansion adds or removes macros, so the entry stays put.
    const Macro& macro = frontState().preprocessor.macros[size_t(index)];
    std::vector<std::string> arguments;
    // The arguments are expanded as nested replacements: the macros being
    // expanded around this call stay unexpanded in them, except the one
    // whose expansion ended before arguments taken from its caller's source.
    int argumentsLast = last;
    if (macro.parameterCount > 0) {
        size_t pos = source.pos;
        while (pos < source.text.size() && isBlank(source.text[pos])) pos++;
        if (pos >= source.text.size() || source.text[pos] != '(') {
            out += name;
            return;
        }
        if (pos >= source.callerText && last > first) argumentsLast = last - 1;
        source.pos = pos + 1;
        bool closed = gatherMacroArguments(source, arguments);
        if (!closed || int(arguments.size()) != macro.parameterCount) {
            preprocessorError("Macro syntax error");
            out += source.text.substr(start, source.pos - start);
            return;
        }
    }
    std::string replacement;
    for (uint16_t cell : macro.body) {
        if (cell < parameterCell) {
            replacement += char(cell);
            continue;
        }
        size_t k = cell - parameterCell;
        const std::string& argument = arguments[k - 1];
        size_t n = replacement.size();
        if (macro.pasteMarks[k]) {
            // Without the white space before a following comma or ')', so
            // that a pasted operand meets the other one.
            replacement += trim(withoutPaintMarks(argument));
        } else if (n >= 1 && (replacement[n - 1] == '#' || (n >= 2 && replacement[n - 2] == '#'))) {
            replacement.erase(replacement[n - 1] == '#' ? n - 1 : n - 2);
            replacement += stringiseArgument(argument);
        } else {
            MacroSource argumentSource;
            argumentSource.text = argument;
            int enclosing = frontState().preprocessor.activeMacros[argumentsLast];
            std::string expanded = scanText(argumentSource, first, argumentsLast);
            // The expansion reused the entries from argumentsLast on.
            frontState().preprocessor.activeMacros[argumentsLast] = enclosing;
            frontState().preprocessor.activeMacros[last] = index;
            replacement += expanded.empty() ? argument : expanded;
        }
    }
    MacroSource rescan;
    // A group that no macro takes stays in the source: it is not part of
    // this expansion, so this macro's name in it is expanded.
    if (macro.parameterCount > 0 && endsWithCallableName(replacement, first, last + 1)) {
        rescan.callerText = replacement.size();
        replacement += followingGroup(source);
    }
    rescan.text = replacement;
    out += scanText(rescan, first, last + 1);
}

std::string scanText(MacroSource& source, int first, int last)
{
    std::string out;
    char quote = 0;
    while (source.pos < source.text.size()) {
        PreprocessorState& state = frontState().preprocessor;
        if (out.size() > state.expansionBudget || state.scanWorkDone >= state.scanWorkAllowed || state.oversized) {
            if (!state.oversized && state.scanWorkDone >= state.scanWorkAllowed)
                preprocessorError("Macro expansion too deep: macros read more than %lu characters in one unit",
                                  static_cast<unsigned long>(state.scanWorkAllowed));
            else if (!state.oversized)
                preprocessorError("Macro expansion too long: more than %lu characters added to one line",
                                  static_cast<unsigned long>(expansionLimit));
            frontState().preprocessor.oversized = true;
            source.pos = source.text.size();
            break;
        }
        size_t read = source.pos;
        char c = source.text[source.pos];
        if (copyLiteralChar(source.text, source.pos, quote, out)) {
            // A literal is copied as it stands.
        } else if (isPainted(source.text, source.pos) || (c >= '0' && c <= '9')) {
            // A painted name, and a number with its letters (0x1F, 1e5,
            // 2L), are never expanded.
            out += c;
            source.pos++;
            while (source.pos < source.text.size() && isIdentifierChar(source.text[source.pos]))
                out += source.text[source.pos++];
        } else if (isIdentifierStart(c)) {
            expandMacros(source, first, last, out);
        } else {
            out += c;
            source.pos++;
        }
        frontState().preprocessor.scanWorkDone += source.pos - read;
    }
    return out;
}

}  // namespace

int lookupMacro(const char* name)
{
    std::string text(name);
    PreprocessorState& state = frontState().preprocessor;
    auto places = state.macroPlaces.equal_range(macroNameHash(text));
    for (auto place = places.first; place != places.second; ++place) {
        Macro& macro = state.macros[size_t(place->second)];
        if (macro.name == text) {
            if (text.compare(0, 2, "__") == 0) updateSpecialMacro(macro);
            return place->second;
        }
    }
    return -1;
}

bool macroDefined(const std::string& name)
{
    return lookupMacro(name.c_str()) >= 0;
}

int macroCount()
{
    return int(frontState().preprocessor.macros.size());
}

std::string macroBodyText(int index)
{
    std::string text;
    if (index < 0 || size_t(index) >= frontState().preprocessor.macros.size()) return text;
    for (uint16_t cell : frontState().preprocessor.macros[size_t(index)].body)
        text += cell < parameterCell ? std::string(1, char(cell)) : "#" + std::to_string(cell - parameterCell);
    return text;
}

void removeMacro(int index)
{
    std::vector<Macro>& macros = frontState().preprocessor.macros;
    if (index >= 0 && size_t(index) < macros.size()) {
        macros.erase(macros.begin() + index);
        placeMacros();
    }
}

void removeUnitMacros(const char* unitName)
{
    std::vector<Macro>& macros = frontState().preprocessor.macros;
    auto fromUnit = [unitName](const Macro& macro) {
        return macro.unitName && std::strcmp(macro.unitName, unitName) == 0;
    };
    macros.erase(std::remove_if(macros.begin(), macros.end(), fromUnit), macros.end());
    placeMacros();
}

void trimMacros(int count)
{
    while (int(frontState().preprocessor.macros.size()) > count && count >= 0)
        frontState().preprocessor.macros.pop_back();
    placeMacros();
}

bool gatherMacroArguments(MacroSource& source, std::vector<std::string>& arguments)
{
    std::string argument;
    char quote = 0;
    int depth = 0;
    auto finish = [&]() {
        size_t start = 0;
        while (start < argument.size() && isBlank(argument[start])) start++;
        arguments.push_back(argument.substr(start));
        argument.clear();
    };
    for (;;) {
        if (source.pos >= source.text.size()) {
            if (!continueSource(source)) return false;
            continue;
        }
        char c = source.text[source.pos++];
        if (c == '\\' && source.pos < source.text.size()) {
            argument += c;
            argument += source.text[source.pos++];
            continue;
        }
        if (c == '"' || c == '\'') {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        } else if (!quote) {
            if (c == '(' || c == '{') {
                depth++;
            } else if ((c == ')' || c == '}') && depth > 0) {
                depth--;
            } else if (c == ',' && depth == 0) {
                finish();
                continue;
            } else if (c == ')') {
                finish();
                return true;
            } else if (isBlank(c) || c == '\n') {
                if (!argument.empty() && isBlank(argument.back())) continue;
                c = ' ';
            }
        }
        argument += c;
    }
}

void handleDefine(const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) pos++;
    size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos]) && text[pos] != '(') pos++;
    Macro macro;
    macro.name = text.substr(start, pos - start);
    macro.hash = macroNameHash(macro.name);
    std::vector<std::string> parameters;
    if (pos < text.size() && text[pos] == '(') {
        MacroSource list;
        list.text = text;
        list.pos = pos + 1;
        if (!gatherMacroArguments(list, parameters) || parameters.size() > size_t(maxMacroParameters)) {
            preprocessorError("Illegal macro definition");
            return;
        }
        for (std::string& p : parameters) p = trim(p);
        pos = list.pos;
    }
    std::string body = trim(text.substr(pos));
    if (body.empty()) body = " ";
    macro.parameterCount = int(parameters.size());
    macro.pasteMarks.assign(parameters.size() + 1, 0);
    if (macro.parameterCount > 0) {
        if (!parameteriseBody(body, parameters, macro.body) || !markPasteOperands(macro)) return;
    } else {
        macro.body = literalCells(body);
    }
    defineMacro(std::move(macro));
}

void defineMacroFromString(const char* text)
{
    if (!text) return;
    std::string definition(text);
    size_t equals = definition.find('=');
    if (equals == std::string::npos)
        definition += " 1";
    else
        definition[equals] = ' ';
    handleDefine(definition);
}

void startMacroWork()
{
    frontState().preprocessor.scanWorkAllowed = scanWorkFactor * expansionLimit;
    frontState().preprocessor.scanWorkDone = 0;
}

std::string expandText(const std::string& text)
{
    MacroSource source;
    source.text = text;
    return expandSource(source);
}

std::string expandSource(MacroSource& source)
{
    frontState().preprocessor.oversized = false;
    frontState().preprocessor.expansionBudget = source.text.size() + expansionLimit;
    frontState().preprocessor.scanWorkAllowed += scanWorkFactor * source.text.size();
    return withoutPaintMarks(scanText(source, 0, 0));
}
