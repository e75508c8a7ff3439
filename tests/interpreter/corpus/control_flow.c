/* Prints the outcome of each kind of control flow: classify returns from a switch with unordered
   cases and a fall-through from 2 to 4, and main goes through loops, goto, logic and the ternary. */
int classify(int v)
{
    switch (v) {
    case 3: return 30;
    case 1: return 10;
    case 2:
    case 4: return 24;
    default: return -1;
    }
}
int main()
{
    int i, total = 0, j;
    for (i = 0; i < 10; i++) {
        if (i == 2) continue;
        if (i == 8) break;
        total += i;
    }
    printf("for %d\n", total);
    i = 0;
    while (i < 5) i++;
    printf("while %d\n", i);
    do { i--; } while (i > 2);
    printf("do %d\n", i);
    printf("switch %d %d %d %d %d\n", classify(1), classify(2), classify(3), classify(4), classify(9));
    total = 0;
    for (i = 0; i < 3; i++) {
        for (j = 0; j < 3; j++) {
            /* Here continue skips to the next j, while break leaves only the switch. So j = 0 and
               2 add 20 * i + 2 per round, 66 in all. */
            switch (j) {
            case 1: continue;
            default: break;
            }
            total += 10 * i + j;
        }
    }
    printf("nested %d\n", total);
    i = 0;
again:
    i++;
    if (i < 4) goto again;
    printf("goto %d\n", i);
    printf("logic %d %d %d %d\n", 1 && 5, 0 || 7, !3, (2 > 1) + (1 > 2));
    printf("ternary %d %g\n", i > 2 ? 11 : 22, i < 2 ? 1 : 2.5);
    return 0;
}
