/* Runs the arithmetic, bit, assignment and conversion operators on several types and prints each
   result. */
int main()
{
    int a = 7, b = 2;
    unsigned char c = 255;
    char s = 127;
    int v;
    double d = 0.1, e;
    unsigned u = 3000000000u;
    long l = -5;
    printf("%d %d %d %d %d\n", a + b, a - b, a * b, a / b, a % b);
    printf("%d %d %d %d %d\n", a << b, a >> 1, a & b, a | b, a ^ b);
    printf("%d %d %d\n", -a, ~0, !a);
    /* v gets the old 255, while c wraps to 0. */
    v = c++;
    printf("postfix uchar %d %d\n", v, c);
    v = s++;
    printf("postfix char %d %d\n", v, s);
    e = d++;
    printf("postfix double %g %g\n", e, d);
    v = ++a;
    printf("prefix %d %d\n", v, a);
    /* From 8 this goes 11, 10, 20, 6 and ends at 1. */
    a += 3; a -= 1; a *= 2; a /= 3; a %= 5;
    printf("compound %d\n", a);
    printf("double %g %g\n", 1.5 * 4, 7 / 2.0);
    printf("convert %d %d %g\n", (int)3.9, (int)-3.9, (double)7 / 2);
    /* Halving must be unsigned: 3000000000 does not fit a signed int. */
    printf("unsigned %u %u\n", u, u / 2);
    printf("long %d\n", l * 3);
    printf("sizeof %d %d %d %d\n", sizeof(int), sizeof(double), sizeof("hello"), sizeof(char));
    a = b = 3;
    printf("chain %d %d\n", a, b);
    printf("comma %d\n", (a = 1, a + 10));
    printf("char %c%c\n", 'o', 'k');
    printf("hex %x\n", 0xFF + 1);
    return 0;
}
