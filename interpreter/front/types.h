// Types of the script language: chains of TypeNode links read from the
// outside in (a pointer to an array of int is pointer -> array -> int).
// Structures, unions and functions carry a descriptor as their extension.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum TypeKind : uint16_t {
    KIND_CHAR = 2,
    KIND_UCHAR = 3,
    KIND_SHORT = 4,
    KIND_USHORT = 5,
    KIND_INT = 6,
    KIND_ENUM = 7,
    KIND_UINT = 8,
    KIND_LONG = 9,
    KIND_ULONG = 10,
    KIND_LONGLONG = 11,
    KIND_FLOAT = 12,
    KIND_DOUBLE = 13,
    KIND_POINTER = 14,
    KIND_VOID = 15,
    KIND_STRUCT = 16,
    KIND_UNION = 17,
    KIND_OBJECT = 18,  // designated object: the value is its address
    KIND_ARRAY = 19,
    KIND_FUNCTION = 20,  // defined
    KIND_PROTOTYPE = 21,
    KIND_COMMAND = 23,
    KIND_BUILTIN = 24,
    KIND_VARIADIC = 25,
    KIND_STRUCT_RESULT = 26,  // marks the hidden result argument of a call
    KIND_BOUND = 27,          // address-bound variable (the at sign)
    KIND_UNDECLARED = 364,
};

enum TypeFlag : uint8_t {
    TYPE_CONSTANT = 0x02,  // value known while compiling
    TYPE_READONLY = 0x04,
    TYPE_TEMPORARY = 0x10,
    TYPE_UNSAFE = 0x20,  // on a pointer link: a bare 4-byte address
};

struct StructDescriptor;
struct FunctionDescriptor;

// A struct, union or function link holds a reference to its descriptor,
// which lives while any link holds one. Only a structure's references to
// itself from inside its own members hold none (the link is shared), so
// that a self-referential structure goes when its last outside user goes.
struct TypeNode {
    uint16_t kind = KIND_VOID;
    uint8_t shared = 0;    // 1: holds no reference to its descriptor
    uint8_t basePart = 0;  // 1: came from the declaration specifiers
    uint8_t flags = 0;
    StructDescriptor* structure = nullptr;   // struct and union links
    FunctionDescriptor* function = nullptr;  // function links
    uint32_t count = 0;                      // array links: element count
    TypeNode* next = nullptr;
};

struct StructMember {
    TypeNode* type = nullptr;
    std::string name;
    uint32_t offset = 0;
};

struct StructDescriptor {
    StructDescriptor();
    StructDescriptor(const StructDescriptor&) = delete;
    StructDescriptor& operator=(const StructDescriptor&) = delete;
    int references = 1;
    bool complete = false;
    bool isUnion = false;
    std::vector<StructMember> members;
    uint32_t size = 0;
    uint32_t alignment = 0;
    std::vector<TypeNode*> ownedTypes;  // tags declared inside the member list
    ~StructDescriptor();
};

struct FunctionParameter {
    TypeNode* type = nullptr;
    std::string name;
    bool named = false;
    bool isRegister = false;  // declared `register`: its address may not be taken
};

struct CodeBlock;

struct FunctionDescriptor {
    FunctionDescriptor();
    FunctionDescriptor(const FunctionDescriptor&) = delete;
    FunctionDescriptor& operator=(const FunctionDescriptor&) = delete;
    int references = 1;
    std::vector<FunctionParameter> parameters;
    std::vector<uint32_t> strings;      // literals its code uses (script addresses)
    std::vector<int32_t> staticBlocks;  // global cells of its static aggregates
    std::vector<uint32_t> images;       // initialiser images of its local aggregates
    std::string comment;
    bool hasComment = false;
    CodeBlock* code = nullptr;
    CodeBlock* callStub = nullptr;
    ~FunctionDescriptor();
};

// The types' releaseFunctionResources (front_state.h) releases what a
// function descriptor holds outside the type system (its code, literals,
// blocks and images). Installed by the code generator.

TypeNode* newTypeNode(uint16_t kind, TypeNode* next = nullptr);
TypeNode* copyTypeList(const TypeNode* list);
TypeNode* copyBaseType(const TypeNode* list);
TypeNode* appendTypeList(TypeNode* a, TypeNode* b);
TypeNode* reverseDeclarator(TypeNode* list);
TypeNode* dropFirstTypeNode(TypeNode* list);
uint16_t baseKind(const TypeNode* list);
void setBaseKind(TypeNode* list, uint16_t kind);
void freeTypeNode(TypeNode* node);
void freeTypeList(TypeNode* list);
// Descriptors that reach one another through their members or parameters
// (struct A { struct B *b; }; struct B { struct A *a; };) keep each other's
// counts up after every outside link has gone. Frees every descriptor that
// no link outside a descriptor reaches; run once the symbols of a unit
// have been kept, rolled back or removed.
void freeUnreachableDescriptors();

uint32_t sizeOfType(const TypeNode* list);
uint32_t alignOfType(const TypeNode* list);
bool isSafePointer(const TypeNode* node);

bool typesEqual(const TypeNode* a, const TypeNode* b);
bool functionTypesEqual(const TypeNode* a, const TypeNode* b);
bool pointerTargetsCompatible(const TypeNode* a, const TypeNode* b);
bool samePointerSafety(const TypeNode* a, const TypeNode* b);

// Function descriptors.
TypeNode* newFunctionNode(TypeNode* next);
void addParameter(TypeNode* type, const char* name, FunctionDescriptor* descriptor);
int firstUnnamedParameter(const FunctionDescriptor* descriptor);
bool isVariadic(const FunctionDescriptor* descriptor);
bool hasPrototype(const FunctionDescriptor* descriptor);
bool returnsStruct(const TypeNode* functionType);

// Structure layout: places a member and gives its offset; closing rounds the
// size up to the alignment and marks the descriptor complete.
uint32_t addStructMember(StructDescriptor* descriptor, TypeNode* type, const char* name);
void closeStruct(StructDescriptor* descriptor);
const StructMember* findMember(const StructDescriptor* descriptor, const char* name);

// The kind of a chain's first link (void for no chain).
inline unsigned kindOfType(const TypeNode* type)
{
    return type ? type->kind : unsigned(KIND_VOID);
}

inline bool isIntegerKind(unsigned kind)
{
    return kind >= KIND_CHAR && kind <= KIND_LONGLONG;
}
inline bool isArithmeticKind(unsigned kind)
{
    return kind >= KIND_CHAR && kind <= KIND_DOUBLE;
}
inline bool isPointerKind(unsigned kind)
{
    return kind == KIND_POINTER || kind == KIND_ARRAY;
}
inline bool isFunctionKind(unsigned kind)
{
    return kind == KIND_FUNCTION || kind == KIND_PROTOTYPE || kind == KIND_BUILTIN;
}
inline bool isAggregateKind(unsigned kind)
{
    return kind == KIND_STRUCT || kind == KIND_UNION || kind == KIND_ARRAY;
}
inline bool isUnsignedKind(unsigned kind)
{
    return kind == KIND_UCHAR || kind == KIND_USHORT || kind == KIND_UINT || kind == KIND_ULONG;
}

// The words that name a type in messages ("unsigned char *").
std::string typeText(const TypeNode* list);
