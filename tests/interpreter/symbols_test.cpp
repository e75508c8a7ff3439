// The symbol table's hash (other parts hash names the same way) and the
// bucket order that lets leaving a scope drop a prefix of every bucket.
#include "tests/interpreter/assembler.h"

namespace {

class SymbolsTest : public VmTest {};

TEST_F(SymbolsTest, NamesHashOverSignedBytes)
{
    const struct {
        const char* name;
        int32_t bucket;
    } cases[] = {{"a", 97}, {"ab", 90}, {"\xE9", 45}, {"x\xE9y", 50}, {"ChangeAnimation", 71}};
    for (const auto& c : cases) EXPECT_EQ(hashName(c.name), c.bucket) << c.name;
}

TEST_F(SymbolsTest, InnerScopesSitAtTheBucketHeads)
{
    SymbolEntry* made[3];
    const uint8_t levels[3] = {1, 3, 2};
    for (int k = 0; k < 3; ++k) {
        made[k] = insertSymbol(kNameSpaceIdentifiers, "scoped", kKindIdentifier);
        made[k]->level = levels[k];
        relinkSymbolByLevel(made[k]);
    }
    EXPECT_EQ(lookupSymbol("scoped", kNameSpaceIdentifiers), made[1]);  // level 3
    EXPECT_EQ(made[1]->next, made[2]);
    removeSymbolsFromLevel(2);
    EXPECT_EQ(lookupSymbol("scoped", kNameSpaceIdentifiers), made[0]);
    EXPECT_EQ(lookupSymbol("scoped", kNameSpaceTags), nullptr);
    dropSymbol(made[0]);
    EXPECT_EQ(lookupSymbol("scoped", kNameSpaceIdentifiers), nullptr);
}

TEST_F(SymbolsTest, ParametersAreNumberedBelowTheFrame)
{
    SymbolEntry* p = insertSymbol(kNameSpaceIdentifiers, "param", kKindIdentifier);
    p->level = 2;
    relinkSymbolByLevel(p);
    p->value.i = 0;
    renumberLevelSlots(1, 2);
    EXPECT_EQ(p->value.i, -1);
    removeSymbolsFromLevel(2);
}

}  // namespace
