/* Calls functions through a variable, a parameter and an array of pointers, taking their addresses
   with and without &. */
int twice(int v) { return 2 * v; }
int square(int v) { return v * v; }
int apply(int (*f)(int), int v) { return f(v); }
int main()
{
    int (*op)(int);
    int (*ops[2])(int);
    op = twice;
    printf("direct %d\n", op(5));
    op = &square;
    printf("address %d\n", op(5));
    printf("passed %d %d\n", apply(twice, 7), apply(square, 7));
    ops[0] = square;
    ops[1] = twice;
    printf("table %d %d\n", ops[0](3), ops[1](3));
    return 0;
}
