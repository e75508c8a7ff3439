/* Exercises functions that call themselves, with main printing one result of each. */
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
int ackermann(int m, int n)
{
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    /* The inner call finishes first; ackermann(2, 3) ends at 9. */
    return ackermann(m - 1, ackermann(m, n - 1));
}
int main()
{
    printf("fib(20) = %d\n", fib(20));
    printf("fact(10) = %d\n", fact(10));
    printf("ack(2,3) = %d\n", ackermann(2, 3));
    return 0;
}
