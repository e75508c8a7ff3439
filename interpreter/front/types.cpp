/*
 * Builds, copies, compares, measures, prints and frees chains of type links. A link belongs to one
 * chain, while structure and function descriptors are shared between chains by reference count.
 * Copying a link raises its descriptor's count, and freeing an unshared link lowers it, deleting
 * the descriptor at zero together with the chains it holds. Descriptors register themselves in the
 * live sets of frontState().types, which freeUnreachableDescriptors walks to collect cycles that
 * counting can't release. A structure is laid out by one addStructMember call per member, then
 * closeStruct.
 */
#include "interpreter/front/types.h"

#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/front_state.h"

#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The limit is 2^31 - 1 bytes, held in 64 bits so that sizes above it can be compared before they
// are narrowed.
const uint64_t largestObject = 2147483647;

bool isPointerToVoid(const TypeNode* node)
{
    return node && node->kind == KIND_POINTER && node->next && node->next->kind == KIND_VOID;
}

// The copy always counts as a reference, even when the source link is shared: a type copied out of
// a structure's own member must keep that structure alive by itself.
TypeNode* copyLink(const TypeNode* from)
{
    TypeNode* copy = new TypeNode(*from);
    copy->next = nullptr;
    copy->shared = 0;
    if (copy->structure) copy->structure->references++;
    if (copy->function) copy->function->references++;
    return copy;
}

// A structure's own links inside its members hold no reference to it.
void dropSelfReferences(TypeNode* chain, const StructDescriptor* self)
{
    for (TypeNode* t = chain; t; t = t->next) {
        // Marking the link shared also stops a second walk over the same chain from lowering the
        // count twice.
        if (t->structure == self && !t->shared) {
            t->shared = 1;
            // There is no test for zero here, so the caller must hold a reference of its own while
            // members are added.
            t->structure->references--;
        }
        // Parameters are searched too, for members such as a pointer to a function that takes the
        // structure. Other structures are not entered.
        if (t->function && !t->shared) {
            for (FunctionParameter& p : t->function->parameters) dropSelfReferences(p.type, self);
        }
    }
}

// Pairs of structure descriptors being compared; a pair met again while it
// is being compared counts as equal, so self-referential types terminate.
using ComparedPairs = std::set<std::pair<const StructDescriptor*, const StructDescriptor*>>;

bool chainsEqual(const TypeNode* a, const TypeNode* b, ComparedPairs& pairs);

// Distinct descriptors are equal when their members agree in number, order, name and type. Offsets
// are not compared.
bool structuresEqual(const StructDescriptor* a, const StructDescriptor* b, ComparedPairs& pairs)
{
    if (a == b) return true;
    if (!a || !b || a->members.size() != b->members.size()) return false;
    // The pair stays in the set after its comparison. That is sound because a mismatch makes every
    // caller up the stack return false at once, so a pair met again has not failed.
    if (!pairs.insert({a, b}).second) return true;
    for (size_t i = 0; i < a->members.size(); i++) {
        if (a->members[i].name != b->members[i].name || !chainsEqual(a->members[i].type, b->members[i].type, pairs))
            return false;
    }
    return true;
}

// These are the kinds that C's default argument promotions widen: the small integers to int, and
// float to double.
bool promotionChanges(unsigned kind)
{
    return kind == KIND_CHAR || kind == KIND_UCHAR || kind == KIND_SHORT || kind == KIND_USHORT || kind == KIND_FLOAT;
}

// Both links must be non-null. If either has no descriptor, or neither has a prototype, only the
// results are compared.
bool functionsEqual(const TypeNode* a, const TypeNode* b, ComparedPairs& pairs)
{
    const FunctionDescriptor *fa = a->function, *fb = b->function;
    if (fa && fb) {
        bool pa = hasPrototype(fa), pb = hasPrototype(fb);
        if (pa && pb) {
            if (fa->parameters.size() != fb->parameters.size()) return false;
            for (size_t i = 0; i < fa->parameters.size(); i++)
                if (!chainsEqual(fa->parameters[i].type, fb->parameters[i].type, pairs)) return false;
        } else if (pa || pb) {
            // With one prototype, the other side's calls pass promoted arguments, so the prototype
            // must accept them unchanged: f(int, double) matches f(), but f(char) and f(int, ...)
            // do not.
            const FunctionDescriptor* specified = pa ? fa : fb;
            if (isVariadic(specified)) return false;
            for (const FunctionParameter& p : specified->parameters)
                if (p.type && promotionChanges(p.type->kind)) return false;
        }
    }
    return chainsEqual(a->next, b->next, pairs);
}

// Walks both chains in step. Flags and array counts play no part, so int[3] equals int[5].
bool chainsEqual(const TypeNode* a, const TypeNode* b, ComparedPairs& pairs)
{
    while (a && b) {
        bool intLike = (a->kind == KIND_INT || a->kind == KIND_ENUM) && (b->kind == KIND_INT || b->kind == KIND_ENUM);
        // Nothing to check: int and enum are interchangeable at any depth.
        if (intLike) {
        } else if (isPointerKind(a->kind) || isPointerKind(b->kind)) {
            if (a->kind != b->kind) return false;
            // Both links are pointers here, and a void target matches whatever the other one
            // points to, so the rest of the chains is skipped.
            if (isPointerToVoid(a) || isPointerToVoid(b)) return true;
        } else if (a->kind == KIND_STRUCT && b->kind == KIND_STRUCT) {
            if (!structuresEqual(a->structure, b->structure, pairs)) return false;
        } else if (isFunctionKind(a->kind) && isFunctionKind(b->kind)) {
            // functionsEqual goes on into the result types itself. A defined function and its
            // prototype can be equal, since their kinds are not compared.
            return functionsEqual(a, b, pairs);
        } else if (a->kind != b->kind) {
            return false;
        }
        a = a->next;
        b = b->next;
    }
    return a == nullptr && b == nullptr;
}

// Calls `visit` on every link of the chains a descriptor holds.
template <typename Visit> void forEachInnerLink(const StructDescriptor* d, Visit visit)
{
    // Visits the same chains that the destructor frees. If one were left out, its references would
    // look like outside ones and keep dead descriptors alive.
    for (const StructMember& m : d->members)
        for (TypeNode* t = m.type; t; t = t->next) visit(t);
    for (TypeNode* chain : d->ownedTypes)
        for (TypeNode* t = chain; t; t = t->next) visit(t);
}

template <typename Visit> void forEachInnerLink(const FunctionDescriptor* d, Visit visit)
{
    for (const FunctionParameter& p : d->parameters)
        for (TypeNode* t = p.type; t; t = t->next) visit(t);
}

}  // namespace

StructDescriptor::StructDescriptor()
{
    frontState().types.liveStructs.insert(this);
}

StructDescriptor::~StructDescriptor()
{
    frontState().types.liveStructs.erase(this);
    // Freeing these chains can delete further descriptors in turn, when they held the last
    // reference.
    for (StructMember& m : members) freeTypeList(m.type);
    for (TypeNode* t : ownedTypes) freeTypeList(t);
}

FunctionDescriptor::FunctionDescriptor()
{
    frontState().types.liveFunctions.insert(this);
}

FunctionDescriptor::~FunctionDescriptor()
{
    frontState().types.liveFunctions.erase(this);
    // The hook may be unset. It runs before the parameters are freed, so it still sees the
    // descriptor's contents.
    if (frontState().types.releaseFunctionResources) frontState().types.releaseFunctionResources(this);
    for (FunctionParameter& p : parameters) freeTypeList(p.type);
}

// Subtracts the references held inside descriptors from each count, marks what the remaining ones
// reach, and deletes the rest. If A and B point at each other and nothing else does, both counts
// go from 1 to 0 and both are freed. With one outside link to A, A has 2 - 1 = 1 and stays, and B
// is reached through it.
void freeUnreachableDescriptors()
{
    // The references each descriptor has from links outside descriptors.
    std::unordered_map<const void*, int> outside;
    for (const StructDescriptor* d : frontState().types.liveStructs) outside[d] = d->references;
    for (const FunctionDescriptor* d : frontState().types.liveFunctions) outside[d] = d->references;
    auto uncount = [&](const TypeNode* link) {
        // A shared link was never counted, so subtracting it would make the outside count too low.
        if (link->shared) return;
        if (link->structure) outside[link->structure]--;
        if (link->function) outside[link->function]--;
    };
    for (const StructDescriptor* d : frontState().types.liveStructs) forEachInnerLink(d, uncount);
    for (const FunctionDescriptor* d : frontState().types.liveFunctions) forEachInnerLink(d, uncount);
    // What those with outside references reach stays.
    std::unordered_set<const void*> reached;
    std::vector<const TypeNode*> work;
    auto reach = [&](const TypeNode* link) { work.push_back(link); };
    // True only the first time a descriptor is marked, so each is expanded once and cycles end.
    auto keep = [&](const void* d) { return reached.insert(d).second; };
    for (const StructDescriptor* d : frontState().types.liveStructs)
        if (outside[d] > 0 && keep(d)) forEachInnerLink(d, reach);
    for (const FunctionDescriptor* d : frontState().types.liveFunctions)
        if (outside[d] > 0 && keep(d)) forEachInnerLink(d, reach);
    while (!work.empty()) {
        const TypeNode* link = work.back();
        work.pop_back();
        if (link->structure && keep(link->structure)) forEachInnerLink(link->structure, reach);
        if (link->function && keep(link->function)) forEachInnerLink(link->function, reach);
    }
    // The dead are gathered first because their destructors erase them from the live sets, which
    // would upset a loop over those sets.
    std::vector<StructDescriptor*> deadStructs;
    std::vector<FunctionDescriptor*> deadFunctions;
    for (StructDescriptor* d : frontState().types.liveStructs)
        if (!reached.count(d)) deadStructs.push_back(d);
    for (FunctionDescriptor* d : frontState().types.liveFunctions)
        if (!reached.count(d)) deadFunctions.push_back(d);
    // The dead let go of one another without counting, then go.
    auto release = [&](TypeNode* link) {
        // A link between dead descriptors must not touch a count in one that may already be
        // deleted. Links to surviving descriptors stay counted, so deletion lowers those counts
        // properly.
        if ((link->structure && !reached.count(link->structure)) || (link->function && !reached.count(link->function)))
            link->shared = 1;
    };
    // Both marking loops must finish before the first delete.
    for (StructDescriptor* d : deadStructs) forEachInnerLink(d, release);
    for (FunctionDescriptor* d : deadFunctions) forEachInnerLink(d, release);
    for (StructDescriptor* d : deadStructs) delete d;
    for (FunctionDescriptor* d : deadFunctions) delete d;
}

TypeNode* newTypeNode(uint16_t kind, TypeNode* next)
{
    TypeNode* node = new TypeNode;
    node->kind = kind;
    node->next = next;
    // The default in force when the link is made decides its safety, and with it the pointer's
    // size.
    if (kind == KIND_POINTER && !frontState().preprocessor.defaultPointerSafety) node->flags |= TYPE_UNSAFE;
    return node;
}

// Links are duplicated in order; descriptors are shared with the source, not duplicated.
TypeNode* copyTypeList(const TypeNode* list)
{
    TypeNode *head = nullptr, **tail = &head;
    for (; list; list = list->next) {
        *tail = copyLink(list);
        tail = &(*tail)->next;
    }
    return head;
}

// Skips the declarator links and copies from the first link marked basePart. The result is null if
// there is none.
TypeNode* copyBaseType(const TypeNode* list)
{
    while (list && !list->basePart) list = list->next;
    return copyTypeList(list);
}

// Joins the chains in place without copying, so b must not be freed separately afterwards.
TypeNode* appendTypeList(TypeNode* a, TypeNode* b)
{
    if (!a) return b;
    TypeNode* last = a;
    while (last->next) last = last->next;
    last->next = b;
    return a;
}

// Reverses in place only the links before the base part: array -> pointer -> int, with int as the
// base, becomes pointer -> array -> int.
TypeNode* reverseDeclarator(TypeNode* list)
{
    TypeNode* reversed = nullptr;
    while (list && !list->basePart) {
        TypeNode* rest = list->next;
        list->next = reversed;
        reversed = list;
        list = rest;
    }
    return appendTypeList(reversed, list);
}

TypeNode* dropFirstTypeNode(TypeNode* list)
{
    if (!list) return nullptr;
    TypeNode* rest = list->next;
    freeTypeNode(list);
    return rest;
}

uint16_t baseKind(const TypeNode* list)
{
    if (!list) return KIND_VOID;
    while (list->next) list = list->next;
    return list->kind;
}

void setBaseKind(TypeNode* list, uint16_t kind)
{
    if (!list) return;
    while (list->next) list = list->next;
    list->kind = kind;
}

// Frees this one link and not those after it, so next must be read beforehand.
void freeTypeNode(TypeNode* node)
{
    if (!node) return;
    if (!node->shared) {
        if (node->structure && --node->structure->references == 0) delete node->structure;
        if (node->function && --node->function->references == 0) delete node->function;
    }
    delete node;
}

void freeTypeList(TypeNode* list)
{
    while (list) {
        TypeNode* rest = list->next;
        freeTypeNode(list);
        list = rest;
    }
}

bool isSafePointer(const TypeNode* node)
{
    return node && node->kind == KIND_POINTER && !(node->flags & TYPE_UNSAFE);
}

uint32_t sizeOfType(const TypeNode* list)
{
    if (!list) return 0;
    switch (list->kind) {
    case KIND_CHAR:
    case KIND_UCHAR: return 1;
    case KIND_SHORT:
    case KIND_USHORT: return 2;
    case KIND_INT:
    case KIND_ENUM:
    case KIND_UINT:
    case KIND_LONG:
    case KIND_ULONG:
    case KIND_FLOAT: return 4;
    case KIND_LONGLONG:
    case KIND_DOUBLE: return 8;
    // A safe pointer takes 12 bytes, an unsafe one only its 4-byte address.
    case KIND_POINTER: return (list->flags & TYPE_UNSAFE) ? 4 : 12;
    case KIND_STRUCT:
    case KIND_UNION: return list->structure ? list->structure->size : 0;
    case KIND_OBJECT: return sizeOfType(list->next);
    case KIND_ARRAY: {
        // Multiplied in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits and pass
        // the check.
        uint64_t size = uint64_t(list->count) * sizeOfType(list->next);
        if (size > largestObject) {
            frontError("Ilegal array size specified (max=%ld bytes)", long(largestObject));
            // The error has been reported; a small nonzero size lets the caller carry on.
            return 4;
        }
        return uint32_t(size);
    }
    default: return 0;
    }
}

uint32_t alignOfType(const TypeNode* list)
{
    if (!list) return 0;
    switch (list->kind) {
    // Safe pointers align to 4 as well, despite their 12 bytes.
    case KIND_POINTER: return 4;
    case KIND_ENUM: return 0;
    case KIND_STRUCT:
    case KIND_UNION: return list->structure ? list->structure->alignment : 0;
    case KIND_OBJECT:
    case KIND_ARRAY: return alignOfType(list->next);
    default: return isArithmeticKind(list->kind) ? sizeOfType(list) : 0;
    }
}

bool typesEqual(const TypeNode* a, const TypeNode* b)
{
    ComparedPairs pairs;
    return chainsEqual(a, b, pairs);
}

// Both arguments must be function links, since they are dereferenced without a check.
bool functionTypesEqual(const TypeNode* a, const TypeNode* b)
{
    ComparedPairs pairs;
    return functionsEqual(a, b, pairs);
}

// Unlike typesEqual, lets an array match a pointer at the top level by comparing what follows:
// int[5] is compatible with int *.
bool pointerTargetsCompatible(const TypeNode* a, const TypeNode* b)
{
    if (a && b && isPointerKind(a->kind) && isPointerKind(b->kind)) {
        if ((a->kind == KIND_POINTER && isPointerToVoid(a)) || (b->kind == KIND_POINTER && isPointerToVoid(b)))
            return true;
        return typesEqual(a->next, b->next);
    }
    return typesEqual(a, b);
}

// Compares only as far as the kinds agree; where they part or a chain ends, the result is true.
bool samePointerSafety(const TypeNode* a, const TypeNode* b)
{
    for (; a && b && a->kind == b->kind; a = a->next, b = b->next)
        if (a->kind == KIND_POINTER && (a->flags & TYPE_UNSAFE) != (b->flags & TYPE_UNSAFE)) return false;
    return true;
}

TypeNode* newFunctionNode(TypeNode* next)
{
    TypeNode* node = newTypeNode(KIND_PROTOTYPE, next);
    // A new descriptor starts with one reference, which is this link's, so the count isn't raised.
    node->function = new FunctionDescriptor;
    return node;
}

// Works on a copy, so the caller keeps its chain. As in C, a function parameter becomes a pointer
// to the function, and an array one a pointer to its element.
void addParameter(TypeNode* type, const char* name, FunctionDescriptor* descriptor)
{
    TypeNode* copy = copyTypeList(type);
    if (copy && isFunctionKind(copy->kind)) {
        copy = newTypeNode(KIND_POINTER, copy);
    } else if (copy && copy->kind == KIND_ARRAY) {
        copy->kind = KIND_POINTER;
        copy->count = 0;
        // The link is converted in place without newTypeNode, so the default pointer safety has to
        // be applied here.
        copy->flags =
            uint8_t((copy->flags & ~TYPE_UNSAFE) | (frontState().preprocessor.defaultPointerSafety ? 0 : TYPE_UNSAFE));
    }
    FunctionParameter parameter;
    parameter.type = copy;
    parameter.named = name && *name;
    if (parameter.named) parameter.name = name;
    descriptor->parameters.push_back(std::move(parameter));
}

// Gives a position counted from 1, or 0 when no name is lacking: (int a, char) gives 2. A lone
// void or "..." needs no name.
int firstUnnamedParameter(const FunctionDescriptor* descriptor)
{
    if (!descriptor || descriptor->parameters.empty()) return 0;
    const FunctionParameter& first = descriptor->parameters[0];
    if (descriptor->parameters.size() == 1 && first.type &&
        (first.type->kind == KIND_VOID || first.type->kind == KIND_VARIADIC))
        return 0;
    for (size_t i = 0; i < descriptor->parameters.size(); i++) {
        const FunctionParameter& p = descriptor->parameters[i];
        if (!p.named && !(p.type && p.type->kind == KIND_VARIADIC)) return int(i + 1);
    }
    return 0;
}

// A lone "..." doesn't count as variadic; hasPrototype treats it as no prototype at all.
bool isVariadic(const FunctionDescriptor* descriptor)
{
    return descriptor && descriptor->parameters.size() > 1 && descriptor->parameters.back().type &&
           descriptor->parameters.back().type->kind == KIND_VARIADIC;
}

bool hasPrototype(const FunctionDescriptor* descriptor)
{
    return descriptor && !descriptor->parameters.empty() && descriptor->parameters[0].type &&
           descriptor->parameters[0].type->kind != KIND_VARIADIC;
}

bool returnsStruct(const TypeNode* functionType)
{
    const TypeNode* result = functionType ? functionType->next : nullptr;
    return result && (result->kind == KIND_STRUCT || result->kind == KIND_UNION);
}

// Takes over the type chain, which the descriptor's destructor later frees.
uint32_t addStructMember(StructDescriptor* descriptor, TypeNode* type, const char* name)
{
    uint32_t size = sizeOfType(type);
    // An enumeration link has no alignment of its own; it lays out as 1.
    uint32_t alignment = alignOfType(type);
    if (alignment == 0) alignment = 1;
    uint32_t offset = 0;
    if (descriptor->isUnion) {
        if (size > descriptor->size) descriptor->size = size;
    } else {
        // Rounds up to the member's alignment: at size 5, a 4-byte int goes to (5 + 3) / 4 * 4 = 8
        // and the size becomes 12.
        offset = (descriptor->size + alignment - 1) / alignment * alignment;
        descriptor->size = offset + size;
    }
    if (alignment > descriptor->alignment) descriptor->alignment = alignment;
    dropSelfReferences(type, descriptor);
    StructMember member;
    member.type = type;
    member.name = name ? name : "";
    member.offset = offset;
    descriptor->members.push_back(std::move(member));
    return offset;
}

void closeStruct(StructDescriptor* descriptor)
{
    descriptor->complete = true;
    // A structure without members has alignment 0, which would divide by zero below.
    uint32_t alignment = descriptor->alignment ? descriptor->alignment : 1;
    // Pads the end so that array elements stay aligned: size 9 with alignment 4 becomes 12.
    descriptor->size = (descriptor->size + alignment - 1) / alignment * alignment;
}

// The result points into the member vector, so adding another member may invalidate it. The name
// must not be null.
const StructMember* findMember(const StructDescriptor* descriptor, const char* name)
{
    if (!descriptor) return nullptr;
    for (const StructMember& m : descriptor->members)
        if (m.name == name) return &m;
    return nullptr;
}

// Names the links in chain order, so a pointer to char reads "* char".
std::string typeText(const TypeNode* list)
{
    std::string text;
    for (; list; list = list->next) {
        if (list->flags & TYPE_CONSTANT) text += "const ";
        switch (list->kind) {
        case KIND_CHAR: text += "char "; break;
        case KIND_UCHAR: text += "unsigned char "; break;
        case KIND_SHORT: text += "short "; break;
        case KIND_USHORT: text += "unsigned short "; break;
        case KIND_INT: text += "int "; break;
        case KIND_ENUM: text += "enum "; break;
        case KIND_UINT: text += "unsigned "; break;
        case KIND_LONG: text += "long int "; break;
        case KIND_ULONG: text += "unsigned long int "; break;
        case KIND_LONGLONG: text += "long long "; break;
        case KIND_FLOAT: text += "float "; break;
        case KIND_DOUBLE: text += "double "; break;
        case KIND_POINTER: text += "* "; break;
        case KIND_VOID: text += "void "; break;
        case KIND_STRUCT:
        case KIND_UNION: text += "struct "; break;
        case KIND_ARRAY: text += "ARY[" + std::to_string(list->count) + "]"; break;
        case KIND_FUNCTION:
        case KIND_PROTOTYPE:
        case KIND_BUILTIN: text += "function "; break;
        case KIND_VARIADIC: text += "..."; break;
        case KIND_BOUND: text += "Reference "; break;
        case KIND_UNDECLARED: text += "Identifier "; break;
        // A kind without a case, such as KIND_COMMAND, ends the text; later links are not named.
        default: text += "Uknown identifier"; return text;
        }
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
