/*
 * Builds type descriptions by hand and checks their size, alignment, equality, parameter handling
 * and declarator order. A type is a chain of nodes linked through next, with a separate descriptor
 * for structures and functions. The helpers build such chains, and keep() registers the head of
 * each finished one so that TearDown() can free it. The default pointer safety is shared with the
 * preprocessor and decides whether a pointer takes 12 bytes or 4, so it is put back to 1 after
 * each case.
 */
#include "interpreter/front/types.h"
#include "interpreter/front/front_state.h"
#include "tests/interpreter/front_fixture.h"

namespace {

class Types : public FrontTest {
protected:
    // Holds heads of chains only. A node already linked under another must not be added too, as it
    // would then be freed twice.
    std::vector<TypeNode*> made_;

    TypeNode* keep(TypeNode* t)
    {
        made_.push_back(t);
        return t;
    }
    void TearDown() override
    {
        for (TypeNode* t : made_) freeTypeList(t);
        // LayoutTable sets this to 0 and the setting outlives a test, so later cases would
        // otherwise see 4-byte pointers.
        frontState().preprocessor.defaultPointerSafety = 1;
        FrontTest::TearDown();
    }

    TypeNode* scalar(uint16_t kind) { return newTypeNode(kind); }
    TypeNode* pointerTo(TypeNode* next) { return newTypeNode(KIND_POINTER, next); }
    TypeNode* arrayOf(uint32_t count, TypeNode* next)
    {
        TypeNode* t = newTypeNode(KIND_ARRAY, next);
        t->count = count;
        return t;
    }
    // A structure (or union) with the given member types, named m0, m1...
    TypeNode* aggregate(std::vector<TypeNode*> members, bool isUnion = false)
    {
        TypeNode* t = newTypeNode(isUnion ? KIND_UNION : KIND_STRUCT);
        t->structure = new StructDescriptor;
        t->structure->isUnion = isUnion;
        // Members are handed over to the structure and not freed here, unlike the parameters in
        // function() below.
        for (size_t i = 0; i < members.size(); i++)
            addStructMember(t->structure, members[i], ("m" + std::to_string(i)).c_str());
        closeStruct(t->structure);
        return t;
    }
    // A function type returning `result` with the given parameter types
    // (none: an unspecified list).
    TypeNode* function(TypeNode* result, std::vector<TypeNode*> parameters)
    {
        TypeNode* f = newFunctionNode(result);
        // An unspecified list is written as a single variadic entry; hasPrototype() answers false
        // for such a function.
        if (parameters.empty()) parameters.push_back(scalar(KIND_VARIADIC));
        for (TypeNode* p : parameters) {
            addParameter(p, "p", f->function);
            // The node is still the caller's after addParameter(), so it is freed here once it has
            // been added.
            freeTypeList(p);
        }
        return f;
    }
};

TEST_F(Types, LayoutTable)
{
    // In the first row the double must start at a multiple of 8, so 7 bytes of padding follow the
    // char: 1 + 7 + 8 = 16. In the second the members end at 5 and the size is rounded up to 6.
    // The union takes its largest member, 3, rounded up to 4. An enum takes 4 bytes but asks for
    // no alignment, so enum and char make 5.
    struct Case {
        TypeNode* type;
        uint32_t size;
        uint32_t alignment;
    } cases[] = {
        {aggregate({scalar(KIND_CHAR), scalar(KIND_DOUBLE)}), 16, 8},
        {aggregate({scalar(KIND_CHAR), scalar(KIND_SHORT), scalar(KIND_CHAR)}), 6, 2},
        {aggregate({arrayOf(3, scalar(KIND_CHAR)), scalar(KIND_SHORT)}, true), 4, 2},
        {arrayOf(3, pointerTo(scalar(KIND_INT))), 36, 4},
        {pointerTo(scalar(KIND_INT)), 12, 4},
        {aggregate({scalar(KIND_ENUM), scalar(KIND_CHAR)}), 5, 1},
        {scalar(KIND_LONG), 4, 4},
        {scalar(KIND_LONGLONG), 8, 8},
        {scalar(KIND_VOID), 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        keep(cases[i].type);
        EXPECT_EQ(sizeOfType(cases[i].type), cases[i].size) << i;
        EXPECT_EQ(alignOfType(cases[i].type), cases[i].alignment) << i;
    }
    // With the default off, a new pointer is a bare 4-byte address without the two bounds that
    // make it 12.
    frontState().preprocessor.defaultPointerSafety = 0;
    TypeNode* unsafe = keep(pointerTo(scalar(KIND_INT)));
    EXPECT_EQ(sizeOfType(unsafe), 4u);
    EXPECT_FALSE(frontFailed);
}

TEST_F(Types, ArrayTooLargeCountsAsFourBytes)
{
    // 0x80000000 is 2147483648, one byte more than the largest size allowed.
    TypeNode* huge = keep(arrayOf(0x80000000u, scalar(KIND_CHAR)));
    EXPECT_EQ(sizeOfType(huge), 4u);
    EXPECT_TRUE(mentions("Ilegal array size specified (max=2147483647 bytes)"));
    // Here the product, 4294967295 * 8, does not even fit in 32 bits, and the result must be the
    // same 4.
    TypeNode* overflow = keep(arrayOf(0xFFFFFFFFu, scalar(KIND_DOUBLE)));
    EXPECT_EQ(sizeOfType(overflow), 4u);
}

TEST_F(Types, EqualityTable)
{
    // An unspecified list matches an int parameter but not a char one, since C passes a char to
    // such a function as an int. A pointer to void equals a pointer to int, enum equals int, and
    // two unions are equal even with different members.
    struct Case {
        TypeNode* a;
        TypeNode* b;
        bool equal;
    } cases[] = {
        {function(scalar(KIND_INT), {}), function(scalar(KIND_INT), {scalar(KIND_INT)}), true},
        {function(scalar(KIND_INT), {}), function(scalar(KIND_INT), {scalar(KIND_CHAR)}), false},
        {function(scalar(KIND_INT), {scalar(KIND_INT)}), function(scalar(KIND_INT), {scalar(KIND_LONG)}), false},
        {function(scalar(KIND_INT), {}), function(scalar(KIND_DOUBLE), {}), false},
        {aggregate({scalar(KIND_INT), scalar(KIND_CHAR)}), aggregate({scalar(KIND_INT), scalar(KIND_CHAR)}), true},
        {aggregate({scalar(KIND_INT)}), aggregate({scalar(KIND_LONG)}), false},
        {pointerTo(scalar(KIND_INT)), pointerTo(scalar(KIND_VOID)), true},
        {pointerTo(scalar(KIND_INT)), pointerTo(scalar(KIND_CHAR)), false},
        {scalar(KIND_INT), scalar(KIND_ENUM), true},
        {scalar(KIND_INT), scalar(KIND_UINT), false},
        {arrayOf(2, scalar(KIND_INT)), pointerTo(scalar(KIND_INT)), false},
        {aggregate({scalar(KIND_CHAR)}, true), aggregate({scalar(KIND_DOUBLE)}, true), true},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        keep(cases[i].a);
        keep(cases[i].b);
        EXPECT_EQ(typesEqual(cases[i].a, cases[i].b), cases[i].equal) << i;
        // Equality must not depend on the order of the two types, so each row is also compared the
        // other way round.
        EXPECT_EQ(typesEqual(cases[i].b, cases[i].a), cases[i].equal) << i;
    }
}

// struct A { struct A *n; } against struct B { struct B *n; }.
TEST_F(Types, SelfReferentialStructuresCompareAndTerminate)
{
    TypeNode* a = keep(newTypeNode(KIND_STRUCT));
    TypeNode* b = keep(newTypeNode(KIND_STRUCT));
    for (TypeNode* t : {a, b}) {
        // The descriptor must be set before the node is copied for the member, or the copy would
        // not refer to the structure being built.
        t->structure = new StructDescriptor;
        addStructMember(t->structure, pointerTo(copyTypeList(t)), "n");
        closeStruct(t->structure);
    }
    // Following n from either structure leads back to the same structure, so a comparison that
    // simply descended would never end.
    EXPECT_TRUE(typesEqual(a, b));
    // One member more on one side is enough to make them differ, although the members before it
    // still match.
    addStructMember(b->structure, scalar(KIND_INT), "extra");
    EXPECT_FALSE(typesEqual(a, b));
}

TEST_F(Types, ParametersDecayAndDescriptorQueries)
{
    TypeNode* f = keep(newFunctionNode(scalar(KIND_INT)));
    TypeNode* array = arrayOf(4, scalar(KIND_CHAR));
    TypeNode* callee = function(scalar(KIND_VOID), {scalar(KIND_INT)});
    addParameter(array, "buffer", f->function);
    addParameter(callee, nullptr, f->function);
    // This node goes to keep() while the two before it are freed by hand below; either way each is
    // freed once.
    addParameter(keep(scalar(KIND_VARIADIC)), nullptr, f->function);
    freeTypeList(array);
    freeTypeList(callee);
    const auto& p = f->function->parameters;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].type->kind, KIND_POINTER);
    // The array of 4 chars has become a pointer of 12 bytes, and the function passed as a
    // parameter a pointer to a function.
    EXPECT_EQ(sizeOfType(p[0].type), 12u);
    EXPECT_EQ(p[1].type->kind, KIND_POINTER);
    EXPECT_EQ(p[1].type->next->kind, KIND_PROTOTYPE);
    EXPECT_TRUE(isVariadic(f->function));
    EXPECT_TRUE(hasPrototype(f->function));
    // Counts the parameters before the variadic entry. The one at index 1 was added with a null
    // name and still counts, so the answer is 2.
    EXPECT_EQ(firstUnnamedParameter(f->function), 2);
    TypeNode* none = keep(function(scalar(KIND_INT), {}));
    EXPECT_FALSE(hasPrototype(none->function));
    EXPECT_EQ(firstUnnamedParameter(none->function), 0);
}

TEST_F(Types, DeclaratorReversalKeepsFlagsAndBase)
{
    // int *unsafe a[3]: read outside-in as array, pointer; base int.
    TypeNode* base = scalar(KIND_INT);
    // Marks where the base type begins: the reversal leaves this node at the end, and
    // copyBaseType() copies from it.
    base->basePart = 1;
    TypeNode* pointer = pointerTo(nullptr);
    pointer->flags |= TYPE_UNSAFE;
    TypeNode* array = arrayOf(3, nullptr);
    pointer->next = array;
    array->next = base;
    // The chain pointer, array, int becomes array, pointer, int. Only the new head is kept, since
    // the old one is now in the middle.
    TypeNode* t = keep(reverseDeclarator(pointer));
    EXPECT_EQ(t->kind, KIND_ARRAY);
    EXPECT_EQ(t->next->kind, KIND_POINTER);
    EXPECT_TRUE(t->next->flags & TYPE_UNSAFE);
    EXPECT_EQ(t->next->next, base);
    // Three unsafe pointers of 4 bytes. Had the flag been lost in the reversal, the size would be
    // 36.
    EXPECT_EQ(sizeOfType(t), 12u);
    TypeNode* copy = keep(copyBaseType(t));
    EXPECT_EQ(copy->kind, KIND_INT);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(typeText(t), "ARY[3]* int");
}

}  // namespace
