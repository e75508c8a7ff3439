/* Exercises pointers, arrays and strings by printing values that a test compares with expected
   output; sum walks an int array by moving its own copy of the pointer. */
int sum(int *p, int n)
{
    int total = 0;
    while (n-- > 0) total += *p++;
    return total;
}
int table[5] = {1, 2, 3, 4, 5};
char greeting[] = "hi there";
int main()
{
    int local[4];
    int grid[2][3];
    int i, j, *q;
    char *s = "abc";
    for (i = 0; i < 4; i++) local[i] = i * i;
    printf("local %d %d\n", local[3], sum(local, 4));
    printf("global %d %d\n", table[4], sum(table, 5));
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            grid[i][j] = i * 10 + j;
    printf("grid %d %d\n", grid[1][2], grid[0][1]);
    q = &local[1];
    *q = 40;
    /* q points at local[1], so q[1] and *(q + 1) both name local[2], now 50. */
    q[1] = 50;
    printf("through %d %d %d\n", local[1], local[2], *(q + 1));
    printf("difference %d\n", &local[3] - &local[0]);
    printf("string %s %c %d\n", s, s[1], greeting[0]);
    printf("greeting %s %d\n", greeting, sizeof(greeting));
    i = 5;
    q = &i;
    *q += 2;
    printf("address %d\n", i);
    return 0;
}
