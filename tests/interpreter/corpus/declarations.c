/* Declares types, constants, statics and initialised globals in many forms, then prints their
   values and sizes. */
typedef int number;
typedef struct { int a; double b; } pair;
enum colour { RED, GREEN = 5, BLUE };
const int N = 4;
static int counter;
int values[N];
long long big = 7;
double scale = 1.5;
char letters[] = {'x', 'y', 'z', 0};
pair global = {1, 2.5};
int next(void) { static int calls; calls++; return calls; }
int main()
{
    number n = 3;
    pair p;
    /* BLUE follows GREEN = 5, so it is 6. */
    enum colour c = BLUE;
    int unsafe_check;
    int *unsafe raw;
    int *safe checked;
    int tabbed = 9;
    p.a = n; p.b = scale * 2;
    printf("%d %g %d %d\n", p.a, p.b, c, GREEN);
    printf("%d %d %d\n", sizeof(values), sizeof(big), N);
    /* With these two calls the printed one gives 3; counter is never assigned and stays 0. */
    next(); next();
    printf("static %d %d\n", next(), counter);
    printf("%s %d %g\n", letters, global.a, global.b);
    printf("pointers %d %d\n", sizeof(raw), sizeof(checked));
    printf("tab %d\n", tabbed);
    return 0;
}
