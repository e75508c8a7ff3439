/* Exercises structures and unions that are copied, passed, returned and linked: area works on a
   copy, grow writes through a pointer and make returns its local by value. */
struct point { int x; int y; };
struct rect { struct point a; struct point b; char name[8]; };
union word { int i; unsigned char b[4]; };
struct node { int value; struct node *next; };
int area(struct rect r) { return (r.b.x - r.a.x) * (r.b.y - r.a.y); }
void grow(struct rect *r) { r->b.x += 10; }
struct point make(int x, int y) { struct point p; p.x = x; p.y = y; return p; }
int main()
{
    struct rect r;
    struct point p;
    union word w;
    struct node n1, n2;
    r.a.x = 1; r.a.y = 2; r.b.x = 4; r.b.y = 6;
    printf("area %d\n", area(r));
    /* Moves b.x from 4 to 14, so the area goes from 3 * 4 = 12 to 13 * 4 = 52. */
    grow(&r);
    printf("grown %d %d\n", r.b.x, area(r));
    p = r.a;
    p.x = 100;
    printf("copy %d %d\n", p.x, r.a.x);
    w.i = 0x01020304;
    /* b[0] shares the low byte of i, 4, where integers are stored low byte first. */
    printf("union %d %d\n", w.b[0], sizeof(w));
    n1.value = 1; n1.next = &n2; n2.value = 2; n2.next = 0;
    printf("list %d %d\n", n1.next->value, n1.next->next == 0);
    p = make(3, 4);
    printf("result %d %d\n", p.x, p.y);
    printf("sizes %d %d\n", sizeof(struct point), sizeof(struct rect));
    return 0;
}
