// The unit loop and the statements: blocks, control flow, switch tables,
// labels, the frames of unit-level statements.
#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/messages.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// State of the switch being parsed. The marks its labels leave in the code carry id, and their
// operand is an index into values, so the order of values must not change before parseSwitch has
// read the marks.
struct SwitchCases {
    int32_t id = 0;
    std::vector<int32_t> values;
    bool hasDefault = false;
};

namespace {

void setLineZero(Expr& e, int32_t position)
{
    if (Instruction* insn = instructionAt(e.code, position)) insn->line = 0;
}

// A for condition may be left out, so void passes silently there and other unfit kinds just warn.
// In if, while and do a typed void value is an error, while an expression without a type goes on
// to the kind test.
void checkCondition(const Expr& e, bool isFor)
{
    unsigned kind = kindOfType(e.type);
    if (isFor) {
        if (kind != KIND_VOID && !isArithmeticKind(kind) && !isPointerKind(kind))
            frontWarning("Possible non relational operation");
        return;
    }
    if (kind == KIND_VOID && e.type)
        frontError("Void expression");
    else if (!isArithmeticKind(kind) && !isPointerKind(kind))
        frontWarning("Possible non relational operation");
}

// Leaves the value loaded, with an array turned into a pointer first, so that callers can judge
// the final kind.
void parseParenthesisedValue(Expr& e)
{
    expectToken('(', " ( ");
    parseExpressionList(e);
    decayArray(e);
    loadValue(e);
    expectToken(')', " ) ");
}

void parseCondition(Expr& e)
{
    parseParenthesisedValue(e);
    checkCondition(e, false);
}

// Patches the pending breaks and continues of a finished loop or switch.
void patchJumps(Expr& e, JumpList& list, int32_t target)
{
    // Offsets count from the jump itself: a jump at 7 with its target at 12 gets 5. They stay
    // right when the code is joined behind other code.
    for (int32_t k = 0; k < list.count; k++) {
        int32_t position = list.positions[k];
        if (Instruction* jump = instructionAt(e.code, position)) jump->operand.i = target - position;
    }
    // Emptied so that an enclosing loop or switch, which takes over this code, does not aim the
    // same jumps at its own end.
    list.count = 0;
}

// The raised depths are what lets parseJump accept break and continue inside the body.
void parseLoopBody(Expr& body)
{
    frontState().parser.breakDepth++;
    frontState().parser.loopDepth++;
    parseStatement(body);
    frontState().parser.breakDepth--;
    frontState().parser.loopDepth--;
}

// body E jump-when-true to the body: the shape shared by while, do and for.
void closeLoop(Expr& loop, Expr& body, Expr& condition, Expr& step, int32_t bodyStart, bool lineZero)
{
    joinCode(loop, body);
    // A continue lands here, behind the body but before the step, so the step and the test still
    // run.
    int32_t stepStart = loop.code.count;
    joinCode(loop, step);
    int32_t closing;
    if (condition.state == EXPR_EMPTY) {
        closing = emit(loop, op::JUMP, 0);
    } else {
        // The callers have loaded the condition already; loadValue does nothing more to a finished
        // value.
        decayArray(condition);
        loadValue(condition);
        joinCode(loop, condition);
        closing = emit(loop, conditionalJumpOpcode(condition.type->kind, true), 0);
    }
    // With an entry jump at 0, a body of 4 and a condition of 3 instructions, the closing jump
    // sits at 8 and gets 1 - 8 = -7.
    if (Instruction* jump = instructionAt(loop.code, closing)) jump->operand.i = bodyStart - closing;
    if (lineZero) setLineZero(loop, closing);
    // The code now ends with the closing jump, so a break goes to the instruction behind it.
    patchJumps(loop, loop.code.breaks, loop.code.count);
    patchJumps(loop, loop.code.continues, stepStart);
}

// Puts the test below the body: an entry jump leads over the body to the condition, and closeLoop
// jumps back up while the condition holds.
void parseWhile(Expr& s)
{
    Expr condition, body, step;
    parseCondition(condition);
    int32_t jump = emit(s, op::JUMP, 0);
    setLineZero(s, jump);
    parseLoopBody(body);
    // The body's length is known just now. A body of 4 gives 5, which leads from the jump at 0 to
    // the condition at 5.
    if (Instruction* over = instructionAt(s.code, jump)) over->operand.i = body.code.count + 1;
    closeLoop(s, body, condition, step, jump + 1, true);
    freeExpr(condition);
    freeExpr(body);
    freeExpr(step);
}

// Like parseWhile but without the entry jump, so the body runs before the first test. The start
// offset 0 given to closeLoop relies on s holding no code yet.
void parseDo(Expr& s)
{
    Expr condition, body, step;
    parseLoopBody(body);
    if (nextToken() != KW_WHILE) {
        frontError("Missing while in do while statement");
        retractToken();
    }
    parseCondition(condition);
    expectToken(';', " ; ");
    closeLoop(s, body, condition, step, 0, false);
    freeExpr(condition);
    freeExpr(body);
    freeExpr(step);
}

// The source order is init, condition, step, body, but the code runs init, jump, body, step,
// condition. The parts are therefore compiled into separate expressions and joined at the end.
void parseFor(Expr& s)
{
    Expr init, condition, step, body;
    expectToken('(', " ( ");
    parseExpressionList(init);
    emitPendingCall(init);
    loadValue(init);
    discardValue(init);
    expectToken(';', " ; ");
    parseExpressionList(condition);
    decayArray(condition);
    loadValue(condition);
    checkCondition(condition, true);
    expectToken(';', " ; ");
    parseExpressionList(step);
    emitPendingCall(step);
    loadValue(step);
    discardValue(step);
    expectToken(')', " ) ");
    parseLoopBody(body);
    joinCode(s, init);
    // Leads past body and step to the condition: 4 and 2 instructions give 7.
    int32_t jump = emit(s, op::JUMP, body.code.count + step.code.count + 1);
    closeLoop(s, body, condition, step, jump + 1, true);
    freeExpr(init);
    freeExpr(condition);
    freeExpr(step);
    freeExpr(body);
}

void parseIf(Expr& s)
{
    Expr condition, first;
    parseCondition(condition);
    emitConditionalJump(condition, false, 0);
    // The jump is the condition's last instruction. Its index stays valid in s because s was empty
    // before the join.
    int32_t jump = condition.code.count - 1;
    joinCode(s, condition);
    freeExpr(condition);
    parseStatement(first);
    if (nextToken() == KW_ELSE) {
        Expr second;
        // The first branch ends with a jump over the second and is one longer for it. With 3
        // instructions plus this jump and a second branch of 2, the false jump gets 5 and this one
        // 3.
        int32_t over = emit(first, op::JUMP, 0);
        setLineZero(first, over);
        parseStatement(second);
        if (Instruction* overSecond = instructionAt(first.code, over)) overSecond->operand.i = second.code.count + 1;
        if (Instruction* overFirst = instructionAt(s.code, jump)) overFirst->operand.i = first.code.count + 1;
        joinCode(s, first);
        joinCode(s, second);
        freeExpr(second);
    } else {
        // Without an else the token belongs to the next statement.
        retractToken();
        if (Instruction* overFirst = instructionAt(s.code, jump)) overFirst->operand.i = first.code.count + 1;
        joinCode(s, first);
    }
    freeExpr(first);
}

// Compiles the value, a SWITCH instruction and the body. Labels in the body leave marks; once the
// body is joined, the marks are looked up and their distances from SWITCH go into the case table.
void parseSwitch(Expr& s)
{
    Expr value, body;
    // A switch value is no condition: only its integer kind is checked.
    parseParenthesisedValue(value);
    unsigned kind = kindOfType(value.type);
    if (kind < KIND_CHAR || kind > KIND_ULONG) frontError("Switch expression not integral");
    joinCode(s, value);
    freeExpr(value);
    SwitchCases cases;
    // The id tells this switch's marks from those of switches nested in its body, which are still
    // in the code when it is scanned.
    cases.id = ++frontState().switchCounter & 0xFFFFFF;
    SwitchCases* outer = frontState().parser.cases;
    // cases lives on this call's stack, so the outer pointer must be back in place before the
    // function returns.
    frontState().parser.cases = &cases;
    // loopDepth stays as it is: a continue in a switch needs a loop around it and is left for that
    // loop to patch.
    frontState().parser.breakDepth++;
    frontState().parser.switchDepth++;
    int32_t switchAt = emit(s, op::SWITCH, 0);
    parseStatement(body);
    frontState().parser.breakDepth--;
    frontState().parser.switchDepth--;
    frontState().parser.cases = outer;
    joinCode(s, body);
    freeExpr(body);
    patchJumps(s, s.code.breaks, s.code.count);
    if (!instructionAt(s.code, switchAt)) return;
    if (cases.values.empty() && !cases.hasDefault) {
        frontError("Illegal switch statement");
        return;
    }
    CaseTable* table = newCaseTable(int32_t(cases.values.size()));
    if (!table) return;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Without a default label an unmatched value goes to the end of the switch.
    int32_t defaultOffset = s.code.count - switchAt;
    for (int32_t k = switchAt; k < s.code.count; k++) {
        const Instruction& insn = s.code.code[k];
        if (insn.opcode != op::NOP_M1 || insn.ext != (caseMarker | cases.id)) continue;
        // Operand -1 marks the default; other operands index cases.values.
        if (insn.operand.i < 0)
            defaultOffset = k - switchAt;
        else
            pairs.push_back({cases.values[size_t(insn.operand.i)], k - switchAt});
    }
    // Entries go in by ascending signed value. Equal values, already reported as duplicates, keep
    // their source order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Entry 0 is the default offset, then value and offset alternate. With SWITCH at 5, case 3
    // marked at 6, case 1 at 9, no default and the code ending at 12, the entries are 7, 1, 4, 3,
    // 1.
    table->entries[0].i = defaultOffset;
    for (size_t k = 0; k < pairs.size(); k++) {
        table->entries[1 + 2 * k].i = pairs[k].first;
        table->entries[2 + 2 * k].i = pairs[k].second;
    }
    table->count = int32_t(pairs.size());
    s.code.code[switchAt].operand.table = table;
}

// Emits the mark that parseSwitch later finds, then parses the statement behind the colon as part
// of the label, so labels in a row are handled by recursion.
void parseCaseLabel(Expr& s, bool isDefault)
{
    // Outside a switch the label is still read through its colon, so parsing goes on at the
    // statement behind it.
    if (!frontState().parser.cases) {
        frontError("Illegal label");
        if (!isDefault) {
            Expr ignored;
            parseConditional(ignored);
            freeExpr(ignored);
        }
        expectToken(':', " :");
        return;
    }
    int32_t index = -1;
    if (isDefault) {
        if (frontState().parser.cases->hasDefault) frontError("Duplicate default in switch");
        frontState().parser.cases->hasDefault = true;
    } else {
        Expr value;
        parseConditional(value);
        unsigned kind = kindOfType(value.type);
        if (value.state != EXPR_CONSTANT) {
            frontError("Must be const_expr type");
        } else if (kind < KIND_CHAR || kind > KIND_UINT) {
            frontError("Must be integer type");
        } else {
            std::vector<int32_t>& values = frontState().parser.cases->values;
            // A duplicate is reported but still recorded, so that its index and its mark stay
            // paired.
            if (std::find(values.begin(), values.end(), value.value.i) != values.end())
                frontError("Duplicate case in switch");
            index = int32_t(values.size());
            values.push_back(value.value.i);
        }
        freeExpr(value);
        // A refused value gets no mark, and its statement is compiled like plain code.
        if (index < 0) {
            expectToken(':', " :");
            Expr next;
            parseStatement(next);
            joinCode(s, next);
            freeExpr(next);
            return;
        }
    }
    emit(s, op::NOP_M1, index, caseMarker | frontState().parser.cases->id);
    expectToken(':', " :");
    Expr next;
    parseStatement(next);
    joinCode(s, next);
    freeExpr(next);
}

void parseJump(Expr& s, bool isBreak)
{
    if (isBreak ? frontState().parser.breakDepth == 0 : frontState().parser.loopDepth == 0) {
        frontError(isBreak ? "Misplaced break statement" : "Misplaced continue statement");
    } else {
        // The target is not known yet. The position goes on a list that the enclosing loop or
        // switch patches when it ends.
        int32_t position = emit(s, op::JUMP, 0);
        pushJump(isBreak ? &s.code.breaks : &s.code.continues, position);
    }
    expectToken(';', " ; ");
}

void parseGoto(Expr& s)
{
    if (!frontState().parser.inFunction || !frontState().parser.labels) {
        frontError("Misplaced goto statement");
    } else if (nextToken() != TOKEN_IDENTIFIER) {
        frontError("expected goto label");
    } else {
        const Token& t = currentToken();
        // The label may come later, so the jump keeps offset 0 and its ext carries the marker
        // together with this entry's index in gotos.
        Labels::Entry entry{t.text, 0, inputUnitLine()};
        frontState().parser.labels->gotos.push_back(entry);
        emit(s, op::JUMP, 0, labelMarker | int32_t(frontState().parser.labels->gotos.size() - 1));
    }
    expectToken(';', " ; ");
}

// Called with the colon still unread. Outside a function it returns before the colon, and
// parseStatement reads it instead.
void parseLabel(Expr& s, const Token& t)
{
    if (!frontState().parser.inFunction || !frontState().parser.labels) {
        frontError("Misplaced label statement");
        return;
    }
    std::vector<Labels::Entry>& labels = frontState().parser.labels->labels;
    for (const Labels::Entry& l : labels)
        if (l.name == t.text) frontError("Duplicate label %s", t.text.c_str());
    labels.push_back({t.text, 0, inputUnitLine()});
    // A no-op marks the label's place; its operand is the index in labels.
    emit(s, op::NOP_M1, int32_t(labels.size() - 1), labelMarker);
    nextToken();  // the colon
}

// True for an address into a local of a non-pointer type, such as an int or an array, whose
// storage ends with the call.
bool pointsToLocal(const Expr& e)
{
    return e.isAddress && e.symbol && e.area == AREA_LOCAL && e.symbol->typeList &&
           !isPointerKind(e.symbol->typeList->kind);
}

void parseReturn(Expr& s)
{
    if (!frontState().parser.inFunction || !frontState().parser.function) {
        frontError("Misplaced return statement");
        Expr ignored;
        parseExpressionList(ignored);
        freeExpr(ignored);
        expectToken(';', " ; ");
        return;
    }
    const TypeNode* result =
        frontState().parser.function->typeList ? frontState().parser.function->typeList->next : nullptr;
    bool isVoid = !result || result->kind == KIND_VOID;
    Expr value;
    parseExpressionList(value);
    // The call is emitted before the checks, so that value.type is the call's result and not the
    // chain leading to the function.
    emitPendingCall(value);
    if (value.state == EXPR_EMPTY) {
        if (!isVoid) frontWarning("missing return value");
    } else if (isVoid) {
        frontError("Illegal return type, expected void");
    } else {
        if (pointsToLocal(value)) frontWarning("Possible dangling pointer");
        decayArray(value);
        if (result->kind == KIND_STRUCT || result->kind == KIND_UNION) {
            // A struct is returned by copy: the destination pointer comes from local cell -1 and
            // goes under the source address, then COPY_STRUCT gets the size in bytes.
            emit(s, op::LOAD_VAR_P, -1, AREA_LOCAL);
            emit(s, op::GROW, 1);
            loadValue(value);
            joinCode(s, value);
            emit(s, op::COPY_STRUCT, int32_t(sizeOfType(result)));
        } else {
            convertTo(value, result, false);
            // convertTo leaves a constant as a constant, so it still has to be loaded.
            loadValue(value);
            joinCode(s, value);
        }
    }
    freeExpr(value);
    emit(s, op::RETURN);
    expectToken(';', " ; ");
}

void parseCommand()
{
    // Name space 0 applies to the reading of one token and is put back before more is lexed.
    setLexerNameSpace(0);
    int token = nextToken();
    setLexerNameSpace(1);
    if (token == '-') {
        int letter = nextToken();
        std::string word = letter == TOKEN_IDENTIFIER ? currentToken().text : std::string();
        std::string rest = word.size() > 1 ? word.substr(1) : std::string();
        rest += lexerRestOfLine();
        size_t start = rest.find_first_not_of(" \t");
        std::string path;
        for (size_t k = start == std::string::npos ? rest.size() : start;
             k < rest.size() && rest[k] != ' ' && rest[k] != '\t'; k++) {
            if (rest[k] == '\\' && k + 1 < rest.size()) k++;
            path += rest[k];
        }
        if (word.empty()) {
            frontError("Expected command switch");
        } else if (word[0] == 'I') {
            if (path.empty() || !addIncludeDirectory(path.c_str())) frontWarning("Failed to add path");
        } else if (word[0] == 'R') {
            if (path.empty() || !removeIncludeDirectory(path.c_str())) frontWarning("Failed to remove path");
        } else if (word[0] == 'L') {
            listIncludeDirectories();
        } else {
            frontError("Unknown command switch");
        }
        return;
    }
    SymbolEntry* command = token == TOKEN_IDENTIFIER ? static_cast<SymbolEntry*>(currentToken().symbol) : nullptr;
    if (!command || symbolKind(command) != KIND_COMMAND) {
        frontError(token == TOKEN_IDENTIFIER ? "Unknown command" : "Expected an command");
        return;
    }
    // rm: a comma-separated list of block numbers and names.
    for (;;) {
        int item = nextToken();
        if (item == TOKEN_INT_CONST || item == TOKEN_LONG_CONST)
            rmNumber(long(currentToken().intValue));
        else if (item == TOKEN_IDENTIFIER || item == TOKEN_TYPEDEF_NAME)
            rmName(currentToken().text.c_str());
        else {
            frontError("UnExpected input to rm");
            return;
        }
        if (nextToken() != ',') {
            // A ';' or a line comment ends the list and is used up; another token goes back for
            // the next item.
            if (currentToken().code != ';' && currentToken().code != TOKEN_LINE_COMMENT) retractToken();
            return;
        }
    }
}

void resetFrame()
{
    frontState().parser.localCells = frontState().parser.maxLocalCells = 0;
    frontState().parser.frameBytes = frontState().parser.maxFrameBytes = 0;
}

}  // namespace

// Surrounds an item's finished code with the reservation of its local cells and, where variables
// need bytes, with a frame block. It runs after parsing because the sizes are known just then.
// Jump offsets are relative, so code put in front does not disturb them.
void wrapUnitFrame(Expr& e, bool isFunction)
{
    // Bytes used outside a compound block have not been counted into the maximum yet.
    if (frontState().parser.frameBytes > frontState().parser.maxFrameBytes)
        frontState().parser.maxFrameBytes = frontState().parser.frameBytes;
    bool frame = frontState().parser.maxFrameBytes > 0;
    // The frame's address takes one extra cell, the last one: 3 cells and 16 frame bytes give 4
    // cells, with the frame in cell 3.
    int32_t cells = frontState().parser.maxLocalCells + (frame ? 1 : 0);
    if (cells == 0) {
        resetFrame();
        return;
    }
    Expr head;
    int32_t reserve = emit(head, op::RESERVE_LOCALS, cells, 0);
    setLineZero(head, reserve);
    int32_t frameCell = cells - 1;
    if (frame) {
        setLineZero(head, emit(head, op::CONST_I, int32_t(frontState().parser.maxFrameBytes)));
        setLineZero(head, emit(head, op::ALLOC_VAR, frameCell, AREA_LOCAL));
        // The code was compiled before this cell was known and holds -1 in its place.
        for (int32_t k = 0; k < e.code.count; k++)
            if (e.code.code[k].opcode == op::ADDR_FRAME && e.code.code[k].operand.i == -1)
                e.code.code[k].operand.i = frameCell;
    }
    joinCode(head, e);
    if (frame) setLineZero(head, emit(head, op::FREE_VAR, frameCell, AREA_LOCAL));
    if (!isFunction) setLineZero(head, emit(head, op::DROP_LOCALS, cells));
    // e keeps its type and state and receives the wrapped code.
    std::swap(head.code, e.code);
    freeExpr(head);
    resetFrame();
}

// Starts behind the '{' and reads through the '}'. Declarations come first; the first token that
// begins none switches to statements for the rest of the block.
void parseCompoundBody(Expr& e)
{
    frontState().parser.level++;
    // Cells and bytes are handed back at the end, so blocks side by side share them while the
    // maximum keeps the peak: 8 bytes outside and 16 more inside leave 8 in use and a maximum of
    // at least 24.
    int32_t savedCells = frontState().parser.localCells;
    uint32_t savedFrame = frontState().parser.frameBytes;
    for (;;) {
        int token = nextToken();
        retractToken();
        if (!beginsDeclaration(token)) break;
        Expr declaration;
        parseExternalDeclaration(declaration);
        joinCode(e, declaration);
        freeExpr(declaration);
        if (interp->messages.errorFlag && currentToken().code == TOKEN_END) break;
    }
    for (;;) {
        int token = nextToken();
        if (token == '}') break;
        if (token == TOKEN_END) {
            frontError("Expected }");
            break;
        }
        retractToken();
        Expr statement;
        parseStatement(statement);
        joinCode(e, statement);
        freeExpr(statement);
    }
    // Must come before frameBytes is set back, or the block's own bytes would be missing from the
    // maximum.
    if (frontState().parser.frameBytes > frontState().parser.maxFrameBytes)
        frontState().parser.maxFrameBytes = frontState().parser.frameBytes;
    frontState().parser.localCells = savedCells;
    frontState().parser.frameBytes = savedFrame;
    // The symbols are removed while level still names this block.
    removeSymbolsFromLevel(frontState().parser.level);
    frontState().parser.level--;
}

void parseStatement(Expr& s)
{
    // Bounds the recursion through nested statements. The early return comes before statementDepth
    // is raised, so that count stays balanced.
    NestingGuard guard;
    if (guard.tooDeep()) return;
    frontState().parser.statementDepth++;
    int token = nextToken();
    switch (token) {
    case '{': parseCompoundBody(s); break;
    case KW_IF: parseIf(s); break;
    case KW_SWITCH: parseSwitch(s); break;
    case KW_WHILE: parseWhile(s); break;
    case KW_DO: parseDo(s); break;
    case KW_FOR: parseFor(s); break;
    case KW_BREAK: parseJump(s, true); break;
    case KW_CONTINUE: parseJump(s, false); break;
    case KW_GOTO: parseGoto(s); break;
    case KW_RETURN: parseReturn(s); break;
    case KW_CASE: parseCaseLabel(s, false); break;
    case KW_DEFAULT: parseCaseLabel(s, true); break;
    default:
        // A declaration in statement position is an error but is still compiled, which keeps the
        // parser in step.
        if (beginsDeclaration(token)) {
            if (token == TOKEN_TYPEDEF_NAME || token == TOKEN_IDENTIFIER)
                frontError("Unexpected declaration %s", currentToken().text.c_str());
            else
                frontError("Unexpected declaration");
            retractToken();
            parseExternalDeclaration(s);
            break;
        }
        if (token == TOKEN_IDENTIFIER) {
            // Copied because the look-ahead replaces the current token.
            Token name = currentToken();
            if (nextToken() == ':') {
                retractToken();
                parseLabel(s, name);
                if (!frontState().parser.inFunction) nextToken();
                break;
            }
            // Two tokens go back in turn: the look-ahead here, the identifier below.
            retractToken();
        }
        retractToken();
        parseExpressionList(s);
        emitPendingCall(s);
        decayArray(s);
        loadValue(s);
        // Inside functions a statement's value is never used (at unit level
        // the last one is the unit's result).
        if (frontState().parser.inFunction) discardValue(s);
        expectToken(';', " ; ");
    }
    frontState().parser.statementDepth--;
}

// Compiles to the end of input. Items are framed one by one and appended to the environment's
// code, so the cells of one item are released before the next runs.
void parseUnit()
{
    frontState().parser = ParserState();
    frontState().switchCounter = 0;
    resetLexer();
    // Limits the cleanup at the end to symbols made while this unit was compiled.
    const uint32_t firstSymbol = interp->symbols.serialCounter + 1;
    InterpreterEnv* env = interp->env;
    int lastKind = KIND_VOID;
    for (;;) {
        int token = nextToken();
        if (token == TOKEN_END) break;
        Expr item;
        if (token == ':') {
            parseCommand();
        } else if (token == '?') {
            std::printf("\t If you want help, enter :help\n\n");
        } else if (beginsDeclaration(token)) {
            retractToken();
            parseExternalDeclaration(item);
            wrapUnitFrame(item, false);
        } else {
            retractToken();
            parseStatement(item);
            // Declarations leave lastKind alone, so HALT carries the kind of the last statement.
            lastKind = kindOfType(item.type);
            wrapUnitFrame(item, false);
        }
        appendAndFreeCode(&env->code, &item.code);
        freeExpr(item);
    }
    Value operand{};
    operand.u = uint32_t(lastKind);
    emitInstruction(operand, &env->code, op::HALT, 0);
    removeUndeclaredSymbolsSince(firstSymbol);
}
