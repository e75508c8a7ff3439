/* Exercises macro expansion, conditional sections and __LINE__ through printed results. */
#define SQUARE(x) ((x) * (x))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define NAME(x) #x
#define GLUE(a, b) a##b
#define GREETING(x) "Olá " x
#define LIMIT 10
#if LIMIT > 5 && defined(SQUARE)
#define BIG 1
#else
#define BIG 0
#endif
#ifndef MISSING
int missing = 1;
#endif
int main()
{
    int GLUE(va, lue) = 3;
    /* With value 3 the macro's parentheses give 4 * 4 = 16, not 7. */
    printf("%d %d\n", SQUARE(value + 1), MAX(4, value));
    printf("%s %d %d\n", NAME(hello world), BIG, missing);
    printf("%d\n", sizeof(GREETING("x")));
    /* Adding or removing a line above changes this output. */
    printf("line %d\n", __LINE__);
    return 0;
}
