// __setjmp saves the place in the buffer computed just before it and gives
// 0; __longjmp goes back there from the address computed just before it,
// which lies the given value past the buffer, and the value (1 for 0) is
// what the __setjmp gives the second time. A buffer whose address is known
// while compiling (a file-level array, a row of one) with a constant value
// goes back the same way.
#define setjmp(b) ((b), __setjmp)
#define longjmp(b, v) ((char *)(b) + (v), __longjmp)

char place[28];
int rows[3][7];
int depth;

void dive(int v)
{
    depth++;
    if (depth < 3)
        dive(v);
    longjmp(place, v);
    printf("after longjmp\n");
}

int main()
{
    int n, zero = 0, rounds = 0;
    n = setjmp(place);
    printf("setjmp gave %d at depth %d\n", n, depth);
    if (n == 0)
        dive(7);
    n = setjmp(place);
    rounds++;
    if (n == 0)
        longjmp(place, zero);
    printf("setjmp gave %d after %d rounds\n", n, rounds);
    n = setjmp(place);
    if (n == 0)
        longjmp(place, 5);
    printf("setjmp gave %d for a constant\n", n);
    n = setjmp(rows[2]);
    if (n == 0)
        longjmp(rows[2], 0);
    printf("setjmp gave %d for a row and 0\n", n);
    return 0;
}
