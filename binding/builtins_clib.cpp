// The C library scripts see: the interpreter's own built-ins, declared.
#include "binding/builtins.h"

namespace {

// The order matters: size_t has to be defined before malloc and the later declarations that use
// it. The functions abs and rand are not listed, since the mathematics table registers its own
// versions, which take and return double.
const char* const kDeclarations[] = {
    "double acos(double a);",
    "double asin(double a);",
    "double atan(double a);",
    "double atan2(double a, double b);",
    "double cos(double a);",
    "double sin(double a);",
    "double tan(double a);",
    "double cosh(double a);",
    "double sinh(double a);",
    "double tanh(double a);",
    "double exp(double a);",
    "double frexp(double a, int * b);",
    "double ldexp(double a, int b);",
    "double log(double a);",
    "double log10(double a);",
    "double modf(double a, double *b);",
    "double pow(double a, double b);",
    "double sqrt(double a);",
    "double ceil(double a);",
    "double floor(double a);",
    "double fmod(double a, double b);",
    "typedef unsigned int size_t;",
    "void *malloc(size_t size);",
    "void *calloc(size_t num, size_t size);",
    "void *realloc(void *memblock, size_t size);",
    "void free(void *memblock);",
    "void *memcpy( void *dest, const void *src, size_t count );",
    "void *memmove( void *dest, const void *src, size_t count );",
    "int memcmp( const void *buf1, const void *buf2, size_t count );",
    "void *memset( void *dest, int c, size_t count );",
    "int atoi(const char *string);",
    "double atof(const char *string);",
    "long atol(const char *string); ",
};

// Kept apart from the first list because many of these name FILE, which has to exist before they
// compile. The string functions here need no FILE, but several rely on the size_t of the first
// list.
const char* const kStdioDeclarations[] = {
    "long ftell(FILE *fp);",
    "int feof(FILE *stream);",
    "int sprintf(char *buf, const char * fmt, ...);",
    "int fprintf(FILE * fp,const char *fmt, ...);",
    "int fgetc(FILE * fp);",
    "int fputc(int c, FILE * fp);",
    "int fputs(const char *s, FILE *fp);",
    "char * fgets(char *s, int n, FILE *fp);",
    "size_t fread(void *buf, size_t elsize, size_t nelems, FILE * fp);",
    "size_t fwrite(const void *buf, size_t elsize, size_t nelems, FILE * fp);",
    "FILE *freopen(const char *name, const char *mode, FILE *fp);",
    "FILE *fopen(const char *name, const char *mode);",
    "int fclose(FILE * fp);",
    "int fscanf(FILE *fp, const char *fmt, ...);",
    "int sscanf(const char *str,const char *fmt, ...);",
    "int fseek(FILE *fp, long off, int origin);",
    "int rename(const char *oldname, const char *newname);",
    "char *strcpy(char * dst, const char * src);",
    "char *strncpy(char * dst, const char * src, size_t n);",
    "char *strcat(char * s1, const char * s2);",
    "char *strncat(char * s1, const char *s2, size_t n);",
    "int strcmp(const char * s1, const char * s2);",
    "int strncmp(const char * s1, const char *s2, size_t n);",
    "char *strchr(const char *s, int c);",
    "size_t  strlen(const char *s);",
};

}  // namespace

void declareCLibrary()
{
    // Scripts get a finite number here, so a comparison with HUGE_VAL tests against 1.0e38 and not
    // against infinity.
    defineMacroFromString("HUGE_VAL=1.0e38");
    for (const char* text : kDeclarations) compileText(text);
    // Each text is a name and its value joined by an equals sign. NULL is a plain 0, and EOF is
    // -1, which the int result of fgetc can hold apart from every byte value.
    for (const char* macro : {"EOF=-1", "NULL=0", "SEEK_END=2", "SEEK_CUR=1", "SEEK_SET=0"})
        defineMacroFromString(macro);
    // The format yields a structure of 32 chars with no meaningful members, enough for scripts to
    // declare and pass FILE pointers. It has to come before the loop below, whose first
    // declaration already takes a FILE*.
    compileFormatted("typedef struct { char dummy[%d]; } FILE;", 32);
    for (const char* text : kStdioDeclarations) compileText(text);
}
