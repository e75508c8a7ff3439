// vekString: hashing, equality, forms, the number text and in-place changes.
#include "core/string.h"
#include "core/gl_hash.h"
#include "core/gl_map.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <string>

namespace {

// The units are passed as a NUL-terminated buffer, so a zero unit would end the text early. The
// result is UTF-16 (form 1) only if some unit exceeds 0xFF; otherwise the constructor narrows it
// to form 0.
vekString wideText(std::initializer_list<Uint16> units)
{
    std::basic_string<Uint16> s(units);
    return vekString(s.c_str());
}

}  // namespace

TEST(VekString, HashIsCachedBelow32CharactersAndAgreesWithHashCString)
{
    // t40 holds 36 characters, 32 'r' and the four of "tail", so it differs from the text of s32
    // only past the part GetHash reads.
    std::string t31(31, 'q'), t40 = std::string(32, 'r') + "tail";
    vekString s31(t31.c_str()), s40(t40.c_str()), s32(std::string(32, 'r').c_str());
    EXPECT_EQ(s31.GetHash(), hashCString(t31.c_str()));
    // Only the first 32 characters take part.
    EXPECT_EQ(s40.GetHash(), s32.GetHash());
    EXPECT_EQ(s40.GetHash(), hashCString(t40.c_str()));
    // Bytes of 0x80 and above are widened by sign extension in both.
    const char* high = "\xC1\xFFname";
    EXPECT_EQ(vekString(high).GetHash(), hashCString(high));
    // A char of 0x80 is widened to the 16-bit unit 0xFF80, not to 0xFFFFFF80, before it enters the
    // 32-bit hash.
    EXPECT_EQ(vekString("\x80").GetHash(), 0xFF80u);
    // The earlier character is shifted left one bit before the next is combined: 0x61 becomes
    // 0xC2, and 0xC2 | 0x62 gives 0xE2. Adding would give 0x124 and XOR 0xA0, so this pair tells
    // the operations apart.
    EXPECT_EQ(vekString("ab").GetHash(), (uint32_t('a') << 1) | 'b');
}

TEST(VekString, SpreadHashAgreesAcrossFormsAndSpreadsCloneNames)
{
    std::string longAscii(40, 'x');
    vekString narrow(longAscii.c_str()), made(longAscii.c_str());
    made.MakeWide();
    EXPECT_EQ(narrow.GetSpreadHash(), made.GetSpreadHash());
    EXPECT_EQ(narrow.GetSpreadHash(), spreadHashCString(longAscii.c_str()));
    const char* high = "\xC1\xFFname";
    EXPECT_EQ(vekString(high).GetSpreadHash(), spreadHashCString(high));
    // Past the 32 characters that GetHash reads, texts still differ.
    EXPECT_NE(vekString((longAscii + "a").c_str()).GetSpreadHash(),
              vekString((longAscii + "b").c_str()).GetSpreadHash());

    std::set<uint32_t> hashes, buckets;
    char name[32];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(name, sizeof name, "bullet.%d", i);
        hashes.insert(vekString(name).GetSpreadHash());
        // 20000 names thrown at random into 49157 buckets would fill about 16400 of them, so the
        // bound of 15000 below leaves room for chance but fails on clustering.
        buckets.insert(vekString(name).GetSpreadHash() % 49157u);
    }
    EXPECT_EQ(hashes.size(), 20000u);
    EXPECT_GT(buckets.size(), 15000u);  // about 1 - 1/e of the names land alone
}

// GetCharBuf gives a UTF-16 string a narrow copy of its low bytes; its
// hashes stay those of its UTF-16 text, so a map finds it either way.
TEST(VekString, Utf16HashesIgnoreTheNarrowCopy)
{
    const std::basic_string<Uint16> shortText{0x418, 0x433, 0x440, 0x43E, 0x43A};
    // The low byte of 0x4100 is 0, so a hash taken from the narrow copy would see only NULs. Forty
    // units also go past the 32 that GetHash reads, while shortText stays below.
    const std::basic_string<Uint16> longText(40, 0x4100);
    for (const auto& units : {shortText, longText}) {
        SCOPED_TRACE(units.size());
        vekString plain(units.c_str()), copied(units.c_str());
        ASSERT_EQ(copied.GetForm(), 1);
        // Called only for its side effect: from here on copied holds a narrow copy and plain does
        // not.
        copied.GetCharBuf();
        ASSERT_TRUE(plain == copied);
        EXPECT_EQ(copied.GetHash(), plain.GetHash());
        EXPECT_EQ(copied.GetSpreadHash(), plain.GetSpreadHash());
        // Recomputing the hash while the narrow copy exists ensures that the match above did not
        // merely come from a value cached earlier.
        copied.UpdateHash();
        EXPECT_EQ(copied.GetHash(), plain.GetHash());

        GlMap<vekString, int, GlStringHash> byHash;
        GlMap<vekString, int, GlSpreadStringHash> bySpread;
        byHash.Add(plain, 1);
        bySpread.Add(plain, 1);
        EXPECT_NE(byHash.Find(copied), nullptr);
        EXPECT_NE(bySpread.Find(copied), nullptr);
    }
}

TEST(VekString, EqualityAcrossForms)
{
    std::string longAscii(40, 'x');
    vekString narrow(longAscii.c_str()), made(longAscii.c_str());
    made.MakeWide();
    ASSERT_EQ(made.GetForm(), 1);
    EXPECT_TRUE(narrow == made);
    EXPECT_TRUE(made == narrow);
    // Same length as narrow and different only in the 40th character, so the comparison has to
    // read to the end, and GetHash alone could not tell the two apart.
    vekString other((std::string(39, 'x') + "y").c_str());
    other.MakeWide();
    EXPECT_FALSE(narrow == other);

    EXPECT_TRUE(vekString("abc") == vekString("abc"));
    EXPECT_FALSE(vekString("abc") == vekString("abd"));
    EXPECT_FALSE(vekString("abc") == vekString("ab"));
    EXPECT_TRUE(vekString("abc") == "abc");
    EXPECT_FALSE(vekString("abc") == nullptr);
    EXPECT_TRUE(vekString() == nullptr);
}

// Two UTF-16 strings whose units share their low bytes have equal narrow
// copies; they must still differ, and so must a narrow string that matches
// such a copy.
TEST(VekString, NarrowCopiesOfUtf16TextsNeverDecideEquality)
{
    // 0x0141 and 0x0241 both end in 0x41, so each narrow copy reads "Ax". The ASSERT_STREQ also
    // creates both copies before equality is tested.
    vekString a = wideText({0x0141, 'x'}), b = wideText({0x0241, 'x'});
    ASSERT_EQ(a.GetForm(), 1);
    ASSERT_STREQ(a.GetCharBuf(), b.GetCharBuf());
    EXPECT_FALSE(a == b);
    vekString lowBytes(a.GetCharBuf());
    EXPECT_FALSE(lowBytes == a);
    EXPECT_FALSE(a == lowBytes);
    EXPECT_TRUE(a == wideText({0x0141, 'x'}));
}

TEST(VekString, Utf16TextNarrowsWhenEveryUnitFits)
{
    vekString fits = wideText({'a', 0xE9, 0xFF});
    EXPECT_EQ(fits.GetForm(), 0);
    EXPECT_STREQ(fits.GetCharBuf(), "a\xE9\xFF");
    EXPECT_EQ(fits.GetWideBuf(), nullptr);
    vekString stays = wideText({'a', 0x100});
    EXPECT_EQ(stays.GetForm(), 1);
    EXPECT_EQ(stays.GetLength(), 2);
}

TEST(VekString, NumberText)
{
    struct Case {
        double x;
        int width;
        const char* text;
    };
    // The width is a minimum that counts the sign and the point: -1.5 at width 6 gives "-001.5".
    // Values very close to an integer print as that integer, negative zero prints no sign, and
    // integers beyond 32 bits keep every digit.
    const Case cases[] = {
        {-5, 4, "-005"},
        {5, 4, "0005"},
        {2.5, 0, "2.5"},
        {3.0000000001, 0, "3"},
        {-2.9999999999, 0, "-3"},
        {0, 0, "0"},
        {-0.0, 3, "000"},
        {-1.5, 6, "-001.5"},
        {3e9, 0, "3000000000"},
        {-3e9, 0, "-3000000000"},
        {-2147483648.0, 0, "-2147483648"},
        {1e20, 0, "100000000000000000000"},
    };
    for (const Case& c : cases) {
        vekString s(c.x, c.width);
        EXPECT_STREQ(s.GetCharBuf(), c.text) << c.x << " width " << c.width;
        EXPECT_EQ(s.GetForm(), 0);
    }
    // Integral values in the 32-bit range print as "%0*ld" does.
    for (long v : {0L, 7L, -7L, 123456L, -2147483647L}) {
        char expected[64];
        // The minus sign takes one of the six columns, leaving five for the digits: -7 gives
        // "-00007". Negating -2147483647 fits even where long is 32 bits; -2147483648 would
        // overflow there.
        if (v >= 0)
            std::snprintf(expected, sizeof expected, "%0*ld", 6, v);
        else
            std::snprintf(expected, sizeof expected, "-%0*ld", 5, -v);
        EXPECT_STREQ(vekString(double(v), 6).GetCharBuf(), expected);
    }
}

TEST(VekString, NumberTextTakesAWidthBeyondAnyFixedBuffer)
{
    // The text is 65534 zeros followed by the 7, so the length and both ends are checked.
    vekString s(7, 65535);
    ASSERT_EQ(s.GetLength(), 65535);
    EXPECT_EQ(s.GetCharBuf()[0], '0');
    EXPECT_EQ(s.GetCharBuf()[65534], '7');
}

TEST(VekString, TrimRightKeepsTheFirstCharacterAndTheZeroPadding)
{
    vekString spaces("   ");
    spaces.TrimRight();
    EXPECT_STREQ(spaces.GetCharBuf(), " ");
    vekString ab("ab\t\n");
    ab.TrimRight();
    EXPECT_EQ(ab.GetLength(), 2);
    EXPECT_TRUE(ab == vekString("ab"));
    // The hash must follow the trimmed text; one left over from the four-character text would make
    // equal keys hash differently.
    EXPECT_EQ(ab.GetHash(), vekString("ab").GetHash());
    // Trimming takes this text from 50 characters to 20, across the 32-character mark, and it must
    // still equal a string built short.
    vekString heap((std::string(20, 'k') + std::string(30, ' ')).c_str());
    heap.TrimRight();
    EXPECT_TRUE(heap == vekString(std::string(20, 'k').c_str()));
}

TEST(VekString, FileNameAndSearches)
{
    EXPECT_STREQ(vekString("a/b\\c").GetFileName().GetCharBuf(), "c");
    // The cut falls after the backslash even though a slash comes later, so "b/c" stays whole.
    EXPECT_STREQ(vekString("a\\b/c").GetFileName().GetCharBuf(), "b/c");
    EXPECT_STREQ(vekString("c").GetFileName().GetCharBuf(), "c");

    vekString s("clone.12.3");
    EXPECT_EQ(s.Find('.'), 5);
    EXPECT_EQ(s.Find("12"), 6);
    // An empty needle is found at 0 in a text that has characters, but not in an empty one.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(vekString("").Find(""), -1);
    EXPECT_EQ(s.FindLast('.', 0), 8);
    // FindLast searches from the given start and returns an index relative to it: the last dot is
    // at 8, and 8 - 6 = 2. A negative start counts as 0, and a start at the length finds nothing.
    EXPECT_EQ(s.FindLast('.', 6), 2);
    EXPECT_EQ(s.FindLast('.', -4), 8);
    EXPECT_EQ(s.FindLast('.', 10), -1);
    EXPECT_TRUE(s.ContainsDot());
    EXPECT_STREQ(s.SubString(6, 100).GetCharBuf(), "12.3");
    // A negative start is moved to 0 without shortening the count, so five characters still come
    // back.
    EXPECT_STREQ(s.SubString(-2, 5).GetCharBuf(), "clone");
    EXPECT_STREQ(s.SubString(10, 1).GetCharBuf(), "");

    vekString w = wideText({0x400, 'a', 0xFFC1});
    EXPECT_EQ(w.Find("a\xC1"), 1);  // a narrow needle widens by sign extension
    const Uint16 needle[] = {0xFFC1, 0};
    EXPECT_EQ(vekString("xy\xC1").Find(needle), 2);
}

// A clone name is a name, a dot and an index, in whichever form it is held.
TEST(VekString, ContainsDotReadsTheUtf16Text)
{
    struct Case {
        std::basic_string<Uint16> units;
        bool dot;
    } cases[] = {
        {{0x418, 0x433, '.', '2'}, true},
        {{0x42E, 0x43B, 0x44F}, false},  // 0x042E has the low byte of '.'
    };
    for (const Case& c : cases) {
        vekString name(c.units.c_str());
        ASSERT_EQ(name.GetForm(), 1);
        EXPECT_EQ(name.ContainsDot(), c.dot) << c.units.size();
        // The narrow copy of the second text begins with 0x2E, a '.', so a search of that copy
        // would wrongly report a dot.
        name.GetCharBuf();
        EXPECT_EQ(name.ContainsDot(), c.dot) << "with its narrow copy";
    }
}

TEST(VekString, AppendAcrossForms)
{
    vekString s("ab");
    s += "cd";
    s += 'e';
    // Appending NUL adds nothing: the length of 6 checked below is the five letters plus the one
    // UTF-16 unit.
    s += '\0';
    EXPECT_STREQ(s.GetCharBuf(), "abcde");
    s += wideText({0x100});
    EXPECT_EQ(s.GetForm(), 1);
    EXPECT_EQ(s.GetLength(), 6);
    s += "\xC1";
    EXPECT_EQ(s.GetWideBuf()[6], 0xFFC1);
    vekString longer = vekString(std::string(30, 'a').c_str()) + std::string(10, 'b').c_str();
    EXPECT_EQ(longer.GetLength(), 40);
    EXPECT_TRUE(longer == vekString((std::string(30, 'a') + std::string(10, 'b')).c_str()));
}

TEST(VekString, SelfReferenceInAssignmentAndAppend)
{
    vekString s(std::string(31, 'z').c_str());
    // The source is the string's own buffer, so its characters must still be readable when the
    // result outgrows that buffer.
    s += s;
    EXPECT_EQ(s.GetLength(), 62);
    // The argument points at the last two of 62 characters inside the buffer being replaced, so
    // they must be copied before it is released or overwritten.
    s = s.GetCharBuf() + 60;
    EXPECT_STREQ(s.GetCharBuf(), "zz");
    s = s.GetCharBuf();
    EXPECT_STREQ(s.GetCharBuf(), "zz");
}

TEST(VekString, ToLowerUsesAFixedClassification)
{
    vekString narrow("ABC\xC0z");
    narrow.ToLower();
    EXPECT_STREQ(narrow.GetCharBuf(), "abc\xC0z");
    // The 0x100 keeps this string in UTF-16 form. There 0xC0 becomes 0xE0, while the narrow string
    // above leaves the same byte alone; 0xD7 is the multiplication sign and has no lower case, and
    // 0x100 stays as it is.
    vekString w = wideText({'A', 0xC0, 0xD7, 0x100});
    w.ToLower();
    EXPECT_EQ(w.GetWideBuf()[0], 'a');
    EXPECT_EQ(w.GetWideBuf()[1], 0xE0);
    EXPECT_EQ(w.GetWideBuf()[2], 0xD7);
    EXPECT_EQ(w.GetWideBuf()[3], 0x100);
}
