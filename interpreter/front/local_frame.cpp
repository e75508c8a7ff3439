// The local frame of the function or unit-level statement being compiled:
// its local cells, and the frame block that holds its local aggregates and
// temporaries. The parser's counters grow as code asks; the maxima size
// the frame that wrapUnitFrame (statements.cpp) reserves around the code.
#include "interpreter/front/parser.h"
#include "interpreter/front/types.h"
#include "interpreter/front/front_state.h"

#include <utility>

int32_t allocLocalCell()
{
    int32_t cell = frontState().parser.localCells++;
    if (frontState().parser.localCells > frontState().parser.maxLocalCells)
        frontState().parser.maxLocalCells = frontState().parser.localCells;
    return cell;
}

void placeTemporary(Expr& e, const TypeNode* type)
{
    placeInFrame(e, allocLocalCell(), type);
}

void placeInFrame(Expr& e, int32_t cell, const TypeNode* type)
{
    uint32_t alignment = alignOfType(type) ? alignOfType(type) : 1;
    frontState().parser.frameBytes = (frontState().parser.frameBytes + alignment - 1) / alignment * alignment;
    emit(e, op::ADDR_FRAME, -1, int32_t(frontState().parser.frameBytes));
    emit(e, op::STORE_VAR_P, cell, AREA_LOCAL);
    frontState().parser.frameBytes += sizeOfType(type);
    if (frontState().parser.frameBytes > frontState().parser.maxFrameBytes)
        frontState().parser.maxFrameBytes = frontState().parser.frameBytes;
}

void copyToTemporary(Expr& e, const TypeNode* type)
{
    uint32_t size = sizeOfType(type);
    Expr copy;
    placeTemporary(copy, type);
    emit(copy, op::GROW, 1);
    loadValue(e);
    joinCode(copy, e);
    emit(copy, op::COPY_STRUCT, int32_t(size));
    std::swap(copy.code, e.code);
    freeExpr(copy);
    e.state = EXPR_VALUE;
}
